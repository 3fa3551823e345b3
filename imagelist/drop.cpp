/*
 * Turns a drag's file URLs into native local paths and appends image-list rows for them, in order.
 * A folder is expanded through AddFolderTreeFiles with a pattern; any other path is appended as it
 * came. droppedLocalPaths feeds appendDroppedPaths, which fixes the pattern "*.*"; its ImageList
 * overload wraps list.append as the row callback.
 */
#include "imagelist/drop.h"

#include "core/paths.h"
#include "imagelist/imagelist.h"

#include <QDir>
#include <QMimeData>
#include <QUrl>

namespace tessarine {

QStringList droppedLocalPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls) {
        // Only a local-file URL with a non-empty local path counts, so a drag carrying only web
        // addresses gives an empty list.
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.append(QDir::toNativeSeparators(url.toLocalFile()));
    }
    return paths;
}

bool isDroppedFolder(const QString &path)
{
    const int attributes = fileAttributes(path);
    // A negative attribute value counts as no folder, so such a path is appended unchanged.
    return attributes >= 0 && (attributes & Attribute::Directory) != 0;
}

void appendPathsAndFolderFiles(const QStringList &paths, const QString &pattern,
                               const AppendRow &append, ErrorReporter &reporter,
                               const ProcessEvents &processEvents)
{
    for (const QString &path : paths) {
        if (isDroppedFolder(path)) {
            // AddFolderTreeFiles extends the list it is given in place, so each folder gets its
            // own one-entry list that ends in the separator.
            QStringList folders{path + separator()};
            AddFolderTreeFiles(folders, pattern, append, reporter, processEvents);
        } else {
            append(path);
        }
    }
}

void appendDroppedPaths(const QStringList &paths, const AppendRow &append, ErrorReporter &reporter,
                        const ProcessEvents &processEvents)
{
    appendPathsAndFolderFiles(paths, QStringLiteral("*.*"), append, reporter, processEvents);
}

void appendDroppedPaths(const QStringList &paths, ImageList &list, ErrorReporter &reporter,
                        const ProcessEvents &processEvents)
{
    appendDroppedPaths(
        paths, [&list](const QString &row) { list.append(row); }, reporter, processEvents);
}

} // namespace tessarine
