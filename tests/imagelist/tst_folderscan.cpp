// The folder scan on real folder trees: rows and their order, what is left
// out, the walk's limits and traps, the wildcard and odd-name rules.

#include "tests/imagelist/fixturetree.h"
#include "app/foldercommand.h"
#include "imagelist/folderscan.h"
#include "imagelist/imagelist.h"
#include "core/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <climits>

using namespace tessarine;
using fixture::RecordingReporter;

// Qt Test runs each private slot below as a test, and each slot ending in _data fills the table of
// rows that its partner slot is then run once for.
class TestFolderScan : public QObject
{
    Q_OBJECT

private slots:
    void wildcard_data();
    void wildcard();
    void oddChars_data();
    void oddChars();
    void pattern();

    void standardTree_data();
    void standardTree();
    void extensionPattern();
    void listFolderFiles();
    void walkOrder();
    void rootLikeEntry();
    void lengthLimit();
    void aliasBeforeTheRealFolder();
    void unreadableFolder();
    void appendsAfterExistingRows();
    void yieldsWhileWalking();
    void folderCommand_data();
    void folderCommand();

private:
    // Starts the tree scan from one folder and collects each row it hands back. The folder must
    // come without a final separator, because one is appended here and the expected rows are built
    // the same way. When yields is given, it receives the number of times the scan called the
    // yield callback.
    QStringList scan(const QString &folder, const QString &pattern, RecordingReporter &reporter,
                     int *yields = nullptr)
    {
        QStringList rows;
        // AddFolderTreeFiles grows this list with the subfolders it walks (rootLikeEntry checks
        // this), so each call needs a fresh list.
        QStringList folders{folder + QLatin1Char('/')};
        int count = 0;
        AddFolderTreeFiles(
            folders, pattern, [&rows](const QString &row) { rows.append(row); }, reporter,
            [&count] { ++count; });
        if (yields)
            *yields = count;
        return rows;
    }
};

// Rows for matchesWildcard. Matching ignores case, including non-ASCII letters. "*.*" also matches
// a name with no dot or a leading dot, and "readme.*" matches the bare "readme". A "?" stands for
// exactly one character.
void TestFolderScan::wildcard_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matches");
    QTest::newRow("extension") << "cat.jpg" << "*.jpg" << true;
    QTest::newRow("case of letters") << "CAT.JpG" << "*.jPg" << true;
    QTest::newRow("non-ASCII case") << QStringLiteral("Ärger.JPG") << QStringLiteral("ä*.jpg") << true;
    QTest::newRow("longer extension") << "cat.jpeg" << "*.jpg" << false;
    QTest::newRow("extension then more") << "cat.jpg.bak" << "*.jpg" << false;
    // Only the end of the name must fit after the star: "a.tar.gz" against "*.gz" leaves "a.tar"
    // for the star.
    QTest::newRow("last extension counts") << "a.tar.gz" << "*.gz" << true;
    QTest::newRow("*.* with dot") << "a.b.c" << "*.*" << true;
    QTest::newRow("*.* without dot") << "noext" << "*.*" << true;
    QTest::newRow("*.* dot first") << ".profile" << "*.*" << true;
    QTest::newRow("name.* bare name") << "readme" << "readme.*" << true;
    QTest::newRow("name.* other name") << "readmes" << "readme.*" << false;
    QTest::newRow("prefix star") << "a.jpeg" << "*.jp*" << true;
    QTest::newRow("prefix star exact") << "a.jp" << "*.jp*" << true;
    QTest::newRow("prefix star miss") << "a.png" << "*.jp*" << false;
    QTest::newRow("question mark") << "abc" << "a?c" << true;
    QTest::newRow("question mark needs one") << "ac" << "a?c" << false;
    // The pattern's two dots are both literal: "x..jpg" matches "*..jpg", but "x.jpg" has only one
    // dot and fails.
    QTest::newRow("leading dot kept") << "x..jpg" << "*..jpg" << true;
    QTest::newRow("leading dot needs two") << "x.jpg" << "*..jpg" << false;
    QTest::newRow("no wildcard exact") << "a.jpg" << "a.jpg" << true;
    // The first star must not stop at the first "b" only: in "aXbXd" no later "c" exists, so that
    // row fails while "aXbXc" passes.
    QTest::newRow("star backtracks") << "aXbXc" << "a*b*c" << true;
    QTest::newRow("star backtracks miss") << "aXbXd" << "a*b*c" << false;
    QTest::newRow("plain star") << "anything at all" << "*" << true;
}

void TestFolderScan::wildcard()
{
    QFETCH(QString, name);
    QFETCH(QString, pattern);
    QFETCH(bool, matches);
    QCOMPARE(matchesWildcard(name, pattern), matches);
}

// Rows for NameHasOddChars. The codes 1–31, 127–159, "?", U+FFFD and a lone surrogate count as
// odd. Space, tilde, code 160 and above, and a correctly paired character outside the BMP do not.
// An empty name is not odd.
void TestFolderScan::oddChars_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("odd");
    QTest::newRow("plain") << "holiday 2024" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("code 1") << "a\x01" "b" << true;
    QTest::newRow("code 31") << "a\x1f" << true;
    QTest::newRow("tab") << "a\tb" << true;
    QTest::newRow("space 32") << " " << false;
    QTest::newRow("tilde 126") << "~" << false;
    QTest::newRow("127") << "a\x7f" << true;
    // These three rows pin the upper control range at both ends: 0x80 and 0x9f are odd, and 0xa0
    // is not.
    QTest::newRow("128") << QString(QChar(0x80)) << true;
    QTest::newRow("159") << QString(QChar(0x9f)) << true;
    QTest::newRow("160") << QString(QChar(0xa0)) << false;
    QTest::newRow("question mark") << "why?" << true;
    QTest::newRow("replacement") << QStringLiteral("a\uFFFDb") << true;
    QTest::newRow("accented") << QStringLiteral("café") << false;
    QTest::newRow("CJK") << QStringLiteral("写真") << false;
    // A valid surrogate pair passes, so only an unpaired half (next row) is odd.
    QTest::newRow("outside the BMP") << QString::fromUcs4(U"\U0001F600") << false;
    QTest::newRow("lone surrogate") << QString(QChar(0xd800)) << true;
}

void TestFolderScan::oddChars()
{
    QFETCH(QString, name);
    QFETCH(bool, odd);
    QCOMPARE(NameHasOddChars(name), odd);
}

// The typed extension gets "*." put in front and is otherwise kept as typed. "*" becomes "*.*". A
// leading dot gives "*..png", which needs two dots before the extension. A space stays inside the
// one pattern rather than splitting it in two.
void TestFolderScan::pattern()
{
    QCOMPARE(folderScanPattern(QStringLiteral("jpg")), QStringLiteral("*.jpg"));
    QCOMPARE(folderScanPattern(QStringLiteral("*")), QStringLiteral("*.*"));
    QCOMPARE(folderScanPattern(QStringLiteral(".png")), QStringLiteral("*..png"));
    QCOMPARE(folderScanPattern(QStringLiteral("jpg png")), QStringLiteral("*.jpg png"));
}

// Both rows expect the same rows from the standard tree, since "*" and "*.*" both match every
// name.
void TestFolderScan::standardTree_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::newRow("*.*") << "*.*";
    QTest::newRow("* answer") << "*";
}

// Every file of the tree once, level by level, names sorted within a folder;
// "~" names, hidden files, broken links, names that are not UTF-8, odd
// folders and the link cycle stay out; nothing is reported.
void TestFolderScan::standardTree()
{
    QFETCH(QString, pattern);
    fixture::Sandbox dir;
    QVERIFY(dir.isValid());
    bool ok = false;
    // No final separator here, as makeStandardTree builds its rows from root plus "/".
    const QString root = dir.path() + QStringLiteral("/R");
    const QStringList expected = fixture::makeStandardTree(root, &ok);
    // The expected rows are only right if every file, folder and link was made, including the
    // names that are not UTF-8.
    QVERIFY(ok);
    RecordingReporter reporter;
    QCOMPARE(scan(root, pattern, reporter), expected);
    QCOMPARE(reporter.reports, QStringList());
}

// Runs several scans on one tree and one reporter, each with a pattern built from a typed
// extension.
void TestFolderScan::extensionPattern()
{
    fixture::Sandbox dir;
    bool ok = false;
    const QString root = dir.path() + QStringLiteral("/R");
    fixture::makeStandardTree(root, &ok);
    QVERIFY(ok);
    // Added so that "jp*" finds one more file than "JPG": the 11 ".jpg"-type rows plus sub/e.JPEG
    // make 12.
    QVERIFY(fixture::makeFile(root + QStringLiteral("/sub/e.JPEG")));
    RecordingReporter reporter;
    const QString r = root + QLatin1Char('/');
    QCOMPARE(scan(root, folderScanPattern(QStringLiteral("JPG")), reporter),
             QStringList({r + ".hiddenro.jpg", r + "A.JPG", r + "a.jpg", r + "b.jpg",
                          r + "ctrl\x02.jpg", r + "link.jpg", r + "x~y.jpg", r + "sub/c.jpg",
                          r + "Zeta/f.jpg", r + "sub/deeper/d.jpg", r + "sub/toZeta/f.jpg"}));
    QCOMPARE(scan(root, folderScanPattern(QStringLiteral("jp*")), reporter).size(), 12);
    QCOMPARE(scan(root, folderScanPattern(QStringLiteral("txt")), reporter),
             QStringList{r + "notes.txt"});
    // "*..jpg" needs "..jpg" at the end, and no name in the tree has that, so the result is empty.
    QCOMPARE(scan(root, folderScanPattern(QStringLiteral(".jpg")), reporter), QStringList());
}

// The listing of one folder: names only, no folders, no broken links, a final
// separator optional, a missing folder empty.
void TestFolderScan::listFolderFiles()
{
    // The listing of a single folder, checked with the standard tree.
    fixture::Sandbox dir;
    bool ok = false;
    const QString root = dir.path() + QStringLiteral("/R");
    fixture::makeStandardTree(root, &ok);
    QVERIFY(ok);
    // Hidden files and "~temp.jpg" are present here, so they are only dropped later by the tree
    // scan. Folders, the broken link, the folder link "loop" and the non-UTF-8 name are absent.
    // The order ignores case, with "~" after the letters.
    const QStringList expected{".hidden.jpg", ".hiddenro.jpg", "A.JPG", "a.jpg", "b.jpg",
                               "ctrl\x02.jpg", "link.jpg", "noext", "notes.txt", "x~y.jpg",
                               "~temp.jpg"};
    QCOMPARE(ListFolderFiles(root, QStringLiteral("*.*")), expected);
    QCOMPARE(ListFolderFiles(root + QLatin1Char('/'), QStringLiteral("*.*")), expected);
    QCOMPARE(ListFolderFiles(root + QStringLiteral("/nowhere"), QStringLiteral("*.*")), QStringList());
    // A path that names a file rather than a folder also gives an empty list.
    QCOMPARE(ListFolderFiles(root + QStringLiteral("/b.jpg"), QStringLiteral("*.*")), QStringList());
}

// The walk alone: level by level, children grouped by parent, sorted without
// regard to case; a dot-folder is not walked; a link to a folder elsewhere in
// the walk is walked under its own name, a link back up the tree is not.
void TestFolderScan::walkOrder()
{
    // The walk on its own, with a small tree of folders and two links.
    fixture::Sandbox dir;
    // The trailing separator matters: every entry the walk adds also ends in "/".
    const QString r = dir.path() + QStringLiteral("/R/");
    for (const char *folder : {"", "b", "A", "a", "b/b1", "A/A2", "A/a1", "A/a1/x", ".h", ".h/y"})
        QVERIFY(fixture::makeDir(r + QLatin1String(folder)));
    // The absolute link A/A2/back points to R/b, which is walked elsewhere. It is walked again
    // under its own name, which gives back/ and back/b1/.
    QVERIFY(fixture::makeLink(r + QStringLiteral("b"), r + QStringLiteral("A/A2/back")));
    // b/b1/up resolves to R, an ancestor, so it is not walked either directly or through
    // back/b1/up.
    QVERIFY(fixture::makeLink(QStringLiteral("../.."), r + QStringLiteral("b/b1/up")));
    QStringList folders{r};
    RecordingReporter reporter;
    // Depth::AllLevels walks the whole tree, and the walk appends each subfolder to the same list
    // it reads from.
    GetSubDirectories2016(folders, Depth::AllLevels, reporter);
    // Level one is A, a, b. Level two holds A's children (a1 before A2, ignoring case) followed by
    // b/b1. Levels three and four follow the same pattern. The .h folder and its child never
    // appear.
    QCOMPARE(folders, QStringList({r, r + "A/", r + "a/", r + "b/", r + "A/a1/", r + "A/A2/",
                                   r + "b/b1/", r + "A/a1/x/", r + "A/A2/back/",
                                   r + "A/A2/back/b1/"}));
    QCOMPARE(reporter.reports, QStringList());
}

// A folder given with its own final separator, as a root comes back from the
// picker: the entries hold a doubled separator, the rows never do.
void TestFolderScan::rootLikeEntry()
{
    // A root given with its own final separator, as it comes back from the picker.
    fixture::Sandbox dir;
    const QString r = dir.path() + QStringLiteral("/R");
    QVERIFY(fixture::makeDir(r) && fixture::makeDir(r + QStringLiteral("/s")));
    QVERIFY(fixture::makeFile(r + QStringLiteral("/a.jpg")) && fixture::makeFile(r + QStringLiteral("/s/b.jpg")));
    RecordingReporter reporter;
    // Together with the separator the scan adds, this gives the entries "R//" and "R//s/".
    QStringList folders{r + QStringLiteral("//")};
    QStringList rows;
    AddFolderTreeFiles(folders, QStringLiteral("*.*"), [&rows](const QString &row) { rows.append(row); },
                       reporter);
    QCOMPARE(folders, QStringList({r + "//", r + "//s/"}));
    // The rows carry a single separator even though the folder entries carry two.
    QCOMPARE(rows, QStringList({r + "/a.jpg", r + "/s/b.jpg"}));
    // Three leading separators collapse to one.
    QCOMPARE(NormalisePath(QStringLiteral("//") + QStringLiteral("/a.jpg")), QStringLiteral("/a.jpg"));
}

// The path limit is the system's (PATH_MAX): a tree far deeper than
// Windows' 260 characters is walked to its end.
void TestFolderScan::lengthLimit()
{
    // The walk's limit is tied to the system constant rather than to a fixed number.
    QCOMPARE(MaxPathLength, PATH_MAX);
    fixture::Sandbox dir;
    const QString root = dir.path() + QStringLiteral("/L");
    QVERIFY(fixture::makeDir(root));
    const QString part = QString(40, QLatin1Char('n'));
    QString folder = root;
    QStringList expected;
    // Each level adds 41 characters. With a 40-character root, the folders are 40, 81, …, 696
    // characters long and each holds one f.jpg. That gives 17 files, and the last folder, at 737
    // characters, stays empty.
    while (folder.size() < 700) {
        QVERIFY(fixture::makeFile(folder + QStringLiteral("/f.jpg")));
        expected.append(folder + QStringLiteral("/f.jpg"));
        folder += QLatin1Char('/') + part;
        QVERIFY(fixture::makeDir(folder));
    }
    RecordingReporter reporter;
    // Each level has one file and one subfolder, so the level-by-level order is simply top to
    // bottom.
    QCOMPARE(scan(root, QStringLiteral("*.*"), reporter), expected);
}

// A link to a folder that the walk meets later under its real name is no
// cycle: the files are listed under both names.
void TestFolderScan::aliasBeforeTheRealFolder()
{
    // A link to a folder that the walk reaches later under its real name.
    fixture::Sandbox dir;
    const QString r = dir.path() + QStringLiteral("/R/");
    QVERIFY(fixture::makeDir(r) && fixture::makeDir(r + QStringLiteral("z_real")));
    QVERIFY(fixture::makeFile(r + QStringLiteral("z_real/photo.jpg")));
    // "a_alias" sorts before "z_real", so the walk meets the link before the real folder.
    QVERIFY(fixture::makeLink(QStringLiteral("z_real"), r + QStringLiteral("a_alias")));
    RecordingReporter reporter;
    QCOMPARE(scan(dir.path() + QStringLiteral("/R"), QStringLiteral("*.jpg"), reporter),
             QStringList({r + "a_alias/photo.jpg", r + "z_real/photo.jpg"}));
}

// A folder that cannot be listed drops out without a message; its siblings
// and the rest of the tree are still scanned.
void TestFolderScan::unreadableFolder()
{
    // A folder made unreadable with chmod, checked both inside the tree and as the start folder.
    fixture::Sandbox dir;
    const QString r = dir.path() + QStringLiteral("/R/");
    for (const char *folder : {"", "a", "locked", "locked/inner", "z"})
        QVERIFY(fixture::makeDir(r + QLatin1String(folder)));
    for (const char *file : {"top.jpg", "a/1.jpg", "locked/2.jpg", "locked/inner/3.jpg", "z/4.jpg"})
        QVERIFY(fixture::makeFile(r + QLatin1String(file)));
    // Mode 0 makes "locked" unreadable, which hides both locked/2.jpg and locked/inner/3.jpg.
    QVERIFY(::chmod(fixture::raw(r + QStringLiteral("locked")).constData(), 0) == 0);
    // Gives the folder its mode back even on QSKIP or a failed check, so that Sandbox's removal
    // can still descend into it.
    const auto restore = qScopeGuard([&] { ::chmod(fixture::raw(r + QStringLiteral("locked")).constData(), 0755); });

    // For root, drops the capabilities that would otherwise let it read the folder anyway.
    fixture::WithoutPermissionOverride asPlainUser;
    // The check uses opendir, the same kind of read the scan needs, instead of trusting the mode
    // bits.
    if (!fixture::cannotList(r + QStringLiteral("locked")))
        QSKIP("this process reads folders whatever their permissions (root with permission override "
              "that could not be dropped), so no folder is unreadable here");
    RecordingReporter reporter;
    // chopped(1) removes the final "/" because scan adds its own.
    QCOMPARE(scan(r.chopped(1), QStringLiteral("*.*"), reporter),
             QStringList({r + "top.jpg", r + "a/1.jpg", r + "z/4.jpg"}));
    QCOMPARE(reporter.reports, QStringList());
    // The start folder itself unreadable: nothing, silently.
    QCOMPARE(scan(r + QStringLiteral("locked"), QStringLiteral("*.*"), reporter), QStringList());
    // The same reporter is reused, so this also confirms that the first scan added nothing to it.
    QCOMPARE(reporter.reports, QStringList());
}

// Rows already listed stay first; scanning the same folder twice adds every
// file twice.
void TestFolderScan::appendsAfterExistingRows()
{
    // Scans one folder twice into an ImageList that already holds a row.
    fixture::Sandbox dir;
    const QString r = dir.path() + QStringLiteral("/R");
    QVERIFY(fixture::makeDir(r) && fixture::makeFile(r + QStringLiteral("/a.jpg")));
    ImageList list;
    list.append(QStringLiteral("first"));
    RecordingReporter reporter;
    for (int run = 0; run < 2; ++run) {
        // Rebuilt on each run because the scan grows the folder list.
        QStringList folders{r + QLatin1Char('/')};
        AddFolderTreeFiles(folders, QStringLiteral("*.jpg"), list, reporter);
    }
    // "first" keeps its place at the top, and the second run adds a.jpg again rather than skipping
    // it.
    QCOMPARE(list.rows(), QStringList({"first", r + "/a.jpg", r + "/a.jpg"}));
}

// The walk lets the window breathe at least once per folder.
void TestFolderScan::yieldsWhileWalking()
{
    // Four folders (R, a, b, a/c) require at least four calls to the yield callback.
    fixture::Sandbox dir;
    const QString r = dir.path() + QStringLiteral("/R/");
    for (const char *folder : {"", "a", "b", "a/c"})
        QVERIFY(fixture::makeDir(r + QLatin1String(folder)));
    RecordingReporter reporter;
    int yields = 0;
    scan(r.chopped(1), QStringLiteral("*.*"), reporter, &yields);
    // On failure, the message shows how many yields there were.
    QVERIFY2(yields >= 4, qPrintable(QString::number(yields)));
}

namespace {

// The window's side of the folder command, scripted and recorded.
struct ScriptedHost : FolderCommandHost
{
    QString extension;         // typed into the box ("" cancels)
    QString folder;            // chosen in the picker ("" cancels)
    // When set, storing the last folder throws Failure, to check that the command reports the
    // error and goes on.
    bool lastFolderFails = false;
    // Offered as the initial text of the extension box, and still the same after a cancel.
    QString storedExt = QStringLiteral("jpg");
    // Passed as the picker's start folder, and kept whenever no new folder is stored.
    QString storedFolder = QStringLiteral("/start");
    // Each question the command asks, in order, as "box …" or "picker …".
    QStringList asked;
    QStringList reports;
    // Each value the command passes to setBusy, in order.
    QList<bool> busy;
    int yields = 0;

    void showErrorReport(const QString &text) override { reports.append(text); }
    QString applicationTitle() const override { return QStringLiteral("Title"); }
    QString inputBox(const QString &prompt, const QString &title, const QString &initial) override
    {
        // The shared prompt is replaced with "prompt", so the checks do not depend on its exact
        // wording.
        const QString known = prompt == folderCommandPrompt() ? QStringLiteral("prompt") : prompt;
        asked << QStringLiteral("box %1|%2|%3").arg(known, title, initial);
        return extension;
    }
    QString pickFolder(const QString &prompt, const QString &start) override
    {
        asked << QStringLiteral("picker %1|%2").arg(prompt, start);
        return folder;
    }
    QString storedExtension() const override { return storedExt; }
    void storeExtension(const QString &value) override { storedExt = value; }
    QString lastFolder() const override { return storedFolder; }
    void storeLastFolder(const QString &value) override
    {
        if (lastFolderFails)
            throw Failure(ErrorNumber::PermissionDenied, QStringLiteral("Permission denied"));
        storedFolder = value;
    }
    void setBusy(bool value) override { busy.append(value); }
    void processEvents() override { ++yields; }
};

} // namespace

// One row per path through the command. "rows" is the expected number of list rows for the two
// .png files, and "failedSteps" lists the step labels the reports must carry.
void TestFolderScan::folderCommand_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("pickFolder");
    QTest::addColumn<bool>("lastFolderFails");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("failedSteps");
    QTest::newRow("answered") << "png" << true << false << 2 << QStringList();
    QTest::newRow("remembering the folder fails") << "png" << true << true << 2 << QStringList{"334"};
    QTest::newRow("extension box cancelled") << "" << true << false << 0 << QStringList();
    QTest::newRow("picker cancelled") << "png" << false << false << 0 << QStringList();
}

// The command's steps without a window: the questions asked, what is
// remembered, the busy pointer around the scan, and a failed step reported
// under the command's location while the command goes on.
void TestFolderScan::folderCommand()
{
    QFETCH(QString, extension);
    QFETCH(bool, pickFolder);
    QFETCH(bool, lastFolderFails);
    QFETCH(int, rows);
    QFETCH(QStringList, failedSteps);
    // QTemporaryDir is enough here because all the names are plain.
    QTemporaryDir dir;
    // Two of the three files end in .png, which gives the rows count of 2 when "png" is typed and
    // a folder is picked.
    for (const char *name : {"a.png", "b.jpg", "sub/c.png"}) {
        const QString path = dir.filePath(QLatin1String(name));
        // Makes "sub" before its file is created.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // Opening for writing creates the empty file, and QFile closes it at the end of each pass
        // through the loop.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    ScriptedHost host;
    host.extension = extension;
    host.folder = pickFolder ? dir.path() : QString();
    host.lastFolderFails = lastFolderFails;
    ImageList list;
    runFolderCommand(host, list);

    QCOMPARE(list.count(), rows);
    // The extension box is always the first question, with the stored "jpg" as its initial text.
    QCOMPARE(host.asked.first(), QStringLiteral("box prompt|Title|jpg"));
    // A cancelled box ends the command at once: no picker, nothing stored and no busy pointer.
    if (extension.isEmpty()) {
        QCOMPARE(host.asked.size(), 1);
        QCOMPARE(host.storedExt, QStringLiteral("jpg"));
        QVERIFY(host.busy.isEmpty());
        return;
    }
    // The typed extension is stored even when the picker is then cancelled.
    QCOMPARE(host.storedExt, extension);
    QCOMPARE(host.asked.value(1), QStringLiteral("picker Please select folder:|/start"));
    // The folder changes only when one was picked and storing it did not throw.
    QCOMPARE(host.storedFolder, pickFolder && !lastFolderFails ? dir.path() : QStringLiteral("/start"));
    // The busy pointer goes on and off only around an actual scan.
    const QList<bool> busy = pickFolder ? QList<bool>{true, false} : QList<bool>();
    QCOMPARE(host.busy, busy);
    QStringList steps;
    // Each report must name Location::AddFolder followed by "at line ". The text after that, up to
    // the first carriage return, is collected as the step label.
    for (const QString &report : std::as_const(host.reports)) {
        QVERIFY2(report.contains(QLatin1String(Location::AddFolder) + QStringLiteral("at line ")),
                 qPrintable(report));
        steps << report.section(QStringLiteral("at line "), 1).section(QLatin1Char('\r'), 0, 0);
    }
    QCOMPARE(steps, failedSteps);
    // Any scan that produced rows must also have yielded to the host at least once.
    if (rows)
        QVERIFY(host.yields > 0);
}

// Runs the tests with a core application only, because ScriptedHost stands in for every window
// call.
QTEST_GUILESS_MAIN(TestFolderScan)
#include "tst_folderscan.moc"
