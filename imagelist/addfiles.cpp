/*
 * Turns the paths a file chooser returns into rows for an image list. addFilesResultParts splits
 * them into a shared folder followed by each path's remainder. addFilesResultFits measures that
 * split as one joined text against AddFilesResultLimit. appendAddFilesResult then rejoins folder
 * and remainder under numbered ErrorTrap steps and passes each normalised row to an append
 * callback. addChosenFiles runs all three in that order and appends nothing when the split is too
 * long.
 */
#include "imagelist/addfiles.h"

#include "imagelist/imagelist.h"

#include <algorithm>

namespace tessarine {

// Zero or one path comes back unchanged. For "/a/x.jpg" and "/a/b/y.jpg", the head "/a/" is
// shared, so the result is "/a", "x.jpg", "b/y.jpg".
QStringList addFilesResultParts(const QStringList &chosenPaths, PathStyle style)
{
    if (chosenPaths.size() <= 1)
        return chosenPaths;
    const QChar sep = separator(style);
    const QString &first = chosenPaths.first();
    qsizetype last = first.lastIndexOf(sep);
    // Names typed with paths of their own ("/a/x.jpg" "/b/y.jpg") can lie in
    // different folders: the folder part is then the deepest one they share,
    // and each name keeps the rest of its path.
    const auto shared = [&](qsizetype end) {
        const QStringView head = QStringView(first).left(end + 1);
        return std::all_of(chosenPaths.begin(), chosenPaths.end(), [&](const QString &path) {
            return path.size() > head.size() && QStringView(path).startsWith(head);
        });
    };
    // This steps back one separator at a time through the first path. A head must be a strict
    // prefix of every path, so a path equal to the head forces a shallower folder.
    while (last >= 0 && !shared(last))
        last = last > 0 ? first.lastIndexOf(sep, last - 1) : -1;
    if (last < 0)
        throw Failure(ErrorNumber::BadFileName,
                      QStringLiteral("The chosen files do not share a folder"));
    // For "/x.jpg" and "/y.jpg", last is 0 and the folder is empty, so it becomes "/".
    QString folder = first.left(last);
    // A root ("/", "C:\") is returned with its separator; other folders without.
    if ((folder.isEmpty()
         || (style == PathStyle::Windows && folder.size() == 2 && folder.at(1) == u':')))
        folder.append(sep);
    QStringList parts{folder};
    for (const QString &path : chosenPaths)
        parts.append(path.mid(last + 1));
    return parts;
}

bool addFilesResultFits(const QStringList &parts)
{
    // The count is the parts plus one separator between each pair: {"/a","x","y"} gives 2+1+1+2 =
    // 6.
    qsizetype length = parts.isEmpty() ? 0 : parts.size() - 1;
    for (const QString &part : parts)
        length += part.size();
    return length <= AddFilesResultLimit;
}

QString tooManyFilesMessage()
{
    return QStringLiteral("You've selected too many files to add.\r\r"
                          "Please try adding via the \"Add All\" button.");
}

void appendAddFilesResult(const QStringList &parts, ErrorTrap &trap,
                          const std::function<void(const QString &)> &append, PathStyle style)
{
    if (trap.test(
            110, [&] { return parts.isEmpty() || (parts.size() == 1 && parts.first().isEmpty()); }))
        return; // cancelled: nothing added, nothing shown
    // Step 112 split the result text; the parts arrive split.
    if (trap.test(114, [&] { return parts.size() == 1; })) {
        QString single;
        trap.step(116, [&] { single = parts.at(0); });
        trap.step(118, [&] { append(single); });
        return;
    }
    if (!trap.test(120, [&] { return parts.size() > 1; }))
        return;
    const QChar sep = separator(style);
    // With these starting values the loop adds no rows unless step 124 sets last.
    qsizetype first = 1, last = 0;
    trap.step(122, [&] { first = 1; });
    trap.step(124, [&] { last = parts.size() - 1; });
    for (qsizetype i = first; i <= last; ++i) { // step 126
        QString joined, row;
        trap.step(128, [&] { joined = parts.at(0) + sep + parts.at(i); });
        // A root folder already ends in its separator, so the join doubles it, as in "//x.jpg".
        // Normalising collapses that back to "/x.jpg".
        trap.step(130, [&] { row = NormalisePath(joined, style); });
        trap.step(132, [&] { append(row); });
    } // step 134
}

void appendAddFilesResult(const QStringList &parts, ErrorTrap &trap, ImageList &list,
                          PathStyle style)
{
    appendAddFilesResult(
        parts, trap, [&list](const QString &row) { list.append(row); }, style);
}

AddFilesOutcome addChosenFiles(const std::function<QStringList()> &chooseFiles, ErrorTrap &trap,
                               const std::function<void(const QString &)> &append, PathStyle style)
{
    QStringList parts;
    bool tooMany = false;
    trap.step(108, [&] {
        parts = addFilesResultParts(chooseFiles(), style);
        tooMany = !addFilesResultFits(parts);
    });
    // An oversized choice returns before any trap step past 108, so the list is left untouched.
    if (tooMany)
        return AddFilesOutcome::TooManyFiles;
    appendAddFilesResult(parts, trap, append, style);
    return AddFilesOutcome::Done;
}

AddFilesOutcome addChosenFiles(const std::function<QStringList()> &chooseFiles, ErrorTrap &trap,
                               ImageList &list, PathStyle style)
{
    return addChosenFiles(
        chooseFiles, trap, [&list](const QString &row) { list.append(row); }, style);
}

} // namespace tessarine
