// Filling the list from the add-files dialog's answer and from a drop.

#include "imagelist/addfiles.h"
#include "imagelist/drop.h"
#include "tests/imagelist/fixturetree.h"
#include "imagelist/imagelist.h"

#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace tessarine;
using fixture::RecordingReporter;

// Lets PathStyle be a QTest data column in the _data slots below.
Q_DECLARE_METATYPE(tessarine::PathStyle)

class TestListFilling : public QObject
{
    Q_OBJECT

private slots:
    void addFilesRows_data();
    void addFilesRows();
    void addFilesParts_data();
    void addFilesParts();
    void addFilesPartsWithoutSharedFolder();
    void addFilesLimit();
    void addFilesUnderTrap();
    void addChosenFilesCommand();

    void droppedPaths();
    void dropFilesAndFolders();
};

void TestListFilling::addFilesRows_data()
{
    QTest::addColumn<PathStyle>("style");
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QStringList>("rows");
    const auto P = PathStyle::Posix;
    const auto W = PathStyle::Windows;
    // An empty answer is a cancelled dialog and gives no rows.
    QTest::newRow("cancel") << P << QStringList() << QStringList();
    // A single part is one full path, kept as returned, with its doubled slash, space and
    // upper-case extension.
    QTest::newRow("one file as returned") << P << QStringList{"/home//u/a b.JPG"}
                                          << QStringList{"/home//u/a b.JPG"};
    // Several parts are a folder followed by names, and each row is the folder, a separator and
    // the name, in the given order.
    QTest::newRow("several in order") << P << QStringList{"/home/u", "c.jpg", "a.png", "b.gif"}
                                      << QStringList{"/home/u/c.jpg", "/home/u/a.png", "/home/u/b.gif"};
    QTest::newRow("same file twice") << P << QStringList{"/p", "a.jpg", "a.jpg"}
                                     << QStringList{"/p/a.jpg", "/p/a.jpg"};
    // A folder that already ends in a separator gets none added, so "/" and "a.jpg" make "/a.jpg"
    // and not "//a.jpg".
    QTest::newRow("root folder") << P << QStringList{"/", "a.jpg", "b.jpg"}
                                 << QStringList{"/a.jpg", "/b.jpg"};
    QTest::newRow("windows one file") << W << QStringList{"C:\\x\\\\a.jpg"} << QStringList{"C:\\x\\\\a.jpg"};
    QTest::newRow("windows several") << W << QStringList{"C:\\pics", "a.jpg", "b.jpg"}
                                     << QStringList{"C:\\pics\\a.jpg", "C:\\pics\\b.jpg"};
    // The same holds for a Windows drive root, so "C:\" and "a.jpg" make "C:\a.jpg".
    QTest::newRow("windows drive root") << W << QStringList{"C:\\", "a.jpg", "b.jpg"}
                                        << QStringList{"C:\\a.jpg", "C:\\b.jpg"};
    QTest::newRow("windows network path") << W << QStringList{"\\\\srv\\share\\p", "a.jpg", "b.jpg"}
                                          << QStringList{"\\\\srv\\share\\p\\a.jpg", "\\\\srv\\share\\p\\b.jpg"};
}

// The rows the command's own steps append for parts; any report fails the test.
static QStringList appendedRows(const QStringList &parts, PathStyle style)
{
    RecordingReporter reporter;
    ErrorTrap trap(QLatin1String(Location::AddFiles), reporter);
    QStringList rows;
    appendAddFilesResult(
        parts, trap, [&rows](const QString &row) { rows.append(row); }, style);
    // A report becomes one more row, so the comparison fails and prints the report text.
    if (!reporter.reports.isEmpty())
        rows << QStringLiteral("reported: ") + reporter.reports.join(QLatin1Char('\n'));
    return rows;
}

void TestListFilling::addFilesRows()
{
    QFETCH(PathStyle, style);
    QFETCH(QStringList, parts);
    QFETCH(QStringList, rows);
    QCOMPARE(appendedRows(parts, style), rows);
}

void TestListFilling::addFilesParts_data()
{
    QTest::addColumn<PathStyle>("style");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QStringList>("parts");
    const auto P = PathStyle::Posix;
    const auto W = PathStyle::Windows;
    QTest::newRow("none") << P << QStringList() << QStringList();
    QTest::newRow("one") << P << QStringList{"/h/a.jpg"} << QStringList{"/h/a.jpg"};
    QTest::newRow("several") << P << QStringList{"/h/u/a.jpg", "/h/u/b.jpg"}
                             << QStringList{"/h/u", "a.jpg", "b.jpg"};
    // Files directly under the root share the folder "/", which is kept with its separator.
    QTest::newRow("root") << P << QStringList{"/a.jpg", "/b.jpg"} << QStringList{"/", "a.jpg", "b.jpg"};
    QTest::newRow("windows root") << W << QStringList{"C:\\a.jpg", "C:\\b.jpg"}
                                  << QStringList{"C:\\", "a.jpg", "b.jpg"};
    QTest::newRow("windows network") << W << QStringList{"\\\\s\\sh\\a.jpg", "\\\\s\\sh\\b.jpg"}
                                     << QStringList{"\\\\s\\sh", "a.jpg", "b.jpg"};
    // Names typed with paths of their own ("/a/x.jpg" "/b/y.jpg") may lie in
    // different folders: the folder part is the one they share.
    QTest::newRow("typed paths, shared parent") << P << QStringList{"/h/u/a.jpg", "/h/v/b.jpg", "/h/u/w/c.jpg"}
                                                << QStringList{"/h", "u/a.jpg", "v/b.jpg", "u/w/c.jpg"};
    // "/ab" and "/a" share the characters "/a" but no whole folder, so only the root counts as
    // shared.
    QTest::newRow("typed paths, only the root shared") << P << QStringList{"/ab/a.jpg", "/a/b.jpg"}
                                                       << QStringList{"/", "ab/a.jpg", "a/b.jpg"};
    QTest::newRow("windows typed paths") << W << QStringList{"C:\\p\\a.jpg", "C:\\q\\b.jpg"}
                                         << QStringList{"C:\\", "p\\a.jpg", "q\\b.jpg"};
}

// The full paths of Qt's dialog become the classic parts, and their rows are
// the paths again.
void TestListFilling::addFilesParts()
{
    QFETCH(PathStyle, style);
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, parts);
    QCOMPARE(addFilesResultParts(chosen, style), parts);
    // Joining the parts again must give back exactly the paths that were chosen.
    QCOMPARE(appendedRows(parts, style), chosen);
}

// Files on two drives share no folder: no parts, a failure instead of rows
// under the wrong folder.
void TestListFilling::addFilesPartsWithoutSharedFolder()
{
    // Two drives have no common folder, so the call throws Failure instead of returning parts.
    QVERIFY_THROWS_EXCEPTION(Failure, addFilesResultParts({QStringLiteral("C:\\a.jpg"), QStringLiteral("D:\\b.jpg")},
                                                          PathStyle::Windows));
}

// The result holds 30000 characters: folder and names with one separator
// between them.
void TestListFilling::addFilesLimit()
{
    const QString folder = QStringLiteral("/pics");
    QStringList parts{folder};
    qsizetype length = folder.size();
    // Each name adds 100 characters plus one separator, so 101 in all. The loop stops when one
    // more name would pass the limit.
    while (length + 1 + 100 <= AddFilesResultLimit) {
        parts.append(QString(99, QLatin1Char('n')) + QLatin1Char('x'));
        length += 101;
    }
    // The last name plus its separator ends exactly at the limit. For a limit of 30000, 296 names
    // bring the length to 29901, and the last name gets 98 characters.
    parts.append(QString(AddFilesResultLimit - length - 1, QLatin1Char('y')));
    QVERIFY(addFilesResultFits(parts));
    // One character more passes the limit by one.
    parts.last().append(QLatin1Char('z'));
    QVERIFY(!addFilesResultFits(parts));
    // A single part is counted without a separator, so a path of exactly the limit fits.
    QVERIFY(addFilesResultFits({QString(AddFilesResultLimit, QLatin1Char('p'))}));
    QVERIFY(!addFilesResultFits({QString(AddFilesResultLimit + 1, QLatin1Char('p'))}));
    // The text is compared exactly, including its two carriage returns.
    QCOMPARE(tooManyFilesMessage(),
             QStringLiteral("You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button."));
}

void TestListFilling::addFilesUnderTrap()
{
    RecordingReporter reporter;
    ErrorTrap trap(QLatin1String(Location::AddFiles), reporter);
    ImageList list;
    list.append(QStringLiteral("/old.jpg"));
    appendAddFilesResult({}, trap, list);
    // A lone empty path adds no row, unlike ImageList::append, which keeps empty strings.
    appendAddFilesResult({QString()}, trap, list);
    QCOMPARE(list.count(), 1);
    // A single path is appended as given, with its doubled slash.
    appendAddFilesResult({QStringLiteral("/p//one.jpg")}, trap, list);
    // The trailing separator of "/p/" is not doubled when the names are joined.
    appendAddFilesResult({QStringLiteral("/p/"), QStringLiteral("a.jpg"), QStringLiteral("b.jpg")},
                         trap, list);
    QCOMPARE(list.rows(), QStringList({"/old.jpg", "/p//one.jpg", "/p/a.jpg", "/p/b.jpg"}));

    // A row that cannot be appended costs that row only, reported at step 132.
    int calls = 0;
    QStringList rows;
    appendAddFilesResult({QStringLiteral("/p"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                         trap, [&](const QString &row) {
                             // Only the second row, "/p/b", fails.
                             if (++calls == 2)
                                 throw Failure(ErrorNumber::OutOfMemory, QStringLiteral("Out of memory"));
                             rows.append(row);
                         });
    // The rows after the failing one are still appended.
    QCOMPARE(rows, QStringList({"/p/a", "/p/c"}));
    QCOMPARE(reporter.reports.size(), 1);
    // The report names the click handler and step 132.
    QVERIFY(reporter.reports.first().contains(QLatin1String("PushButton1_Click at line 132")));
}

// The whole command from the dialog on: the chosen paths become rows; a
// choice too long for the dialog's result adds nothing and reports nothing
// (the window shows its message); a dialog that fails is reported at 108.
void TestListFilling::addChosenFilesCommand()
{
    RecordingReporter reporter;
    ErrorTrap trap(QLatin1String(Location::AddFiles), reporter);
    ImageList list;
    const QStringList chosen{QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg")};
    // The dialog is passed as a function that returns the chosen full paths.
    QCOMPARE(addChosenFiles([&] { return chosen; }, trap, list, PathStyle::Posix),
             AddFilesOutcome::Done);
    QCOMPARE(list.rows(), chosen);

    QStringList many;
    // Each name has 99 letters plus one to three digits. As folder and names with separators that
    // comes to 41095 characters, well over a 30000 limit.
    for (int i = 0; i < 400; ++i)
        many << QStringLiteral("/pics/") + QString(99, QLatin1Char('n')) + QString::number(i);
    QCOMPARE(addChosenFiles([&] { return many; }, trap, list, PathStyle::Posix),
             AddFilesOutcome::TooManyFiles);
    // A choice that is too long adds no row to the list.
    QCOMPARE(list.rows(), chosen);
    QCOMPARE(reporter.reports, QStringList());

    const auto failing = []() -> QStringList {
        throw Failure(ErrorNumber::OutOfMemory, QStringLiteral("Out of memory"));
    };
    // A dialog that throws still ends with Done. Its error is reported and no rows are added.
    QCOMPARE(addChosenFiles(failing, trap, list, PathStyle::Posix), AddFilesOutcome::Done);
    QCOMPARE(list.rows(), chosen);
    QCOMPARE(reporter.reports.size(), 1);
    QVERIFY(reporter.reports.first().contains(QLatin1String("PushButton1_Click at line 108")));
}

void TestListFilling::droppedPaths()
{
    QMimeData files;
    // The https URL is not a local file, and the space and '#' in the third path belong to the
    // file name.
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.jpg")), QUrl(QStringLiteral("https://example.org/b.jpg")),
                   QUrl::fromLocalFile(QStringLiteral("/tmp/c d#e.jpg"))});
    // Only the local files remain, in drop order, with their paths unchanged.
    QCOMPARE(droppedLocalPaths(&files), QStringList({"/tmp/a.jpg", "/tmp/c d#e.jpg"}));
    QMimeData text;
    text.setText(QStringLiteral("/tmp/a.jpg"));
    // Plain text is not read as a path even when it looks like one.
    QCOMPARE(droppedLocalPaths(&text), QStringList());
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.org/b.jpg"))});
    QCOMPARE(droppedLocalPaths(&web), QStringList());
    // A null pointer gives an empty list rather than a failure.
    QCOMPARE(droppedLocalPaths(nullptr), QStringList());
}

// Files as they came, folders scanned with "*.*", in drop order.
void TestListFilling::dropFilesAndFolders()
{
    fixture::Sandbox dir;
    bool ok = false;
    const QString root = dir.path() + QStringLiteral("/R");
    const QStringList treeRows = fixture::makeStandardTree(root, &ok);
    QVERIFY(ok);
    const QString other = dir.path() + QStringLiteral("/O");
    // A second folder holding one file, "z", to be dropped with a trailing slash.
    QVERIFY(fixture::makeDir(other) && fixture::makeFile(other + QStringLiteral("/z")));
    // A link to that folder, to see whether dropped links to folders are followed.
    QVERIFY(fixture::makeLink(other, dir.path() + QStringLiteral("/linkToO")));

    ImageList list;
    list.append(QStringLiteral("earlier"));
    RecordingReporter reporter;
    const QString hiddenFile = root + QStringLiteral("/.hidden.jpg");
    const QString tildeFile = root + QStringLiteral("/~temp.jpg");
    // A path that does not exist, with a doubled separator, to see that such paths are kept as
    // given.
    const QString missing = dir.path() + QStringLiteral("//gone/x.txt");
    // The hidden file appears twice, to check that repeats are kept and hidden files are not
    // filtered.
    appendDroppedPaths({hiddenFile, root, tildeFile, missing, other + QLatin1Char('/'),
                        dir.path() + QStringLiteral("/linkToO"), hiddenFile},
                       list, reporter);
    QStringList expected{"earlier", hiddenFile};
    expected += treeRows;
    // The trailing slash of the folder is not doubled in "O/z". The linked folder is scanned, and
    // its row keeps the link's path. The missing path comes through unchanged.
    expected += QStringList{tildeFile, missing, other + QStringLiteral("/z"),
                            dir.path() + QStringLiteral("/linkToO/z"), hiddenFile};
    QCOMPARE(list.rows(), expected);
    // None of these drops, not even the missing path, is reported.
    QCOMPARE(reporter.reports, QStringList());
    // Only a path that exists and is a folder counts as a dropped folder.
    QVERIFY(isDroppedFolder(root));
    QVERIFY(!isDroppedFolder(hiddenFile));
    QVERIFY(!isDroppedFolder(missing));
}

QTEST_GUILESS_MAIN(TestListFilling)
#include "tst_listfilling.moc"
