// The table page: its exact bytes, escaping, and how the file is written.

#include "tests/support/referencewriters.h"

#include "core/errortrap.h"
#include "core/tilefile.h"
#include "engine/encode/tilestatus.h"
#include "engine/split/html5page.h"
#include "engine/split/htmlpage.h"
#include "engine/split/tilenaming.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tessarine;

class TestPage : public QObject
{
    Q_OBJECT

private slots:
    void pageText_data();
    void pageText();
    void escaping();
    void fullPathReferences_data();
    void fullPathReferences();
    void html5FullPathReference_data();
    void html5FullPathReference();
    void writeTextFile();
    void failedWriteKeepsOldPage();
    void otherUsersFile_data();
    void otherUsersFile();

private:
    // A file that cannot be opened reads as "<unreadable>", so it compares unequal to any expected
    // content instead of passing for an empty file.
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
};

// Each row opens with <tr> and each cell closes with </td>. A </tr> is written only before the
// next row, so the last row runs straight into </table>. References go into the page as they are
// given.
void TestPage::pageText_data()
{
    QTest::addColumn<QStringList>("references");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("page");
    const auto W = PathStyle::Windows;
    QStringList cat;
    for (int n = 1; n <= 4; ++n)
        cat << tilePath(R"(C:\out)", "cat", n, ".bmp", W);
    QTest::newRow("2x2 windows")
        << cat << 2
        << R"(<html><title>Image Split</title><body><table cellpadding=0 cellspacing=0 border=0><tr><td><img src='C:\out\cat_0001.bmp'/></td><td><img src='C:\out\cat_0002.bmp'/></td></tr><tr><td><img src='C:\out\cat_0003.bmp'/></td><td><img src='C:\out\cat_0004.bmp'/></td></table></body></html>)";
    QTest::newRow("1x1")
        << QStringList{"/o/a_0001.jpg"} << 1
        << "<html><title>Image Split</title><body><table cellpadding=0 cellspacing=0 border=0>"
           "<tr><td><img src='/o/a_0001.jpg'/></td></table></body></html>";
    QTest::newRow("3x1")
        << QStringList{"a", "b", "c"} << 1
        << "<html><title>Image Split</title><body><table cellpadding=0 cellspacing=0 border=0>"
           "<tr><td><img src='a'/></td></tr><tr><td><img src='b'/></td></tr><tr>"
           "<td><img src='c'/></td></table></body></html>";
    // A folder given with a trailing separator leaves a doubled separator in the tile path, and
    // the page keeps it.
    QTest::newRow("doubled separator kept")
        << QStringList{tilePath(R"(C:\out\)", "cat", 1, ".bmp", W)} << 1
        << R"(<html><title>Image Split</title><body><table cellpadding=0 cellspacing=0 border=0><tr><td><img src='C:\out\\cat_0001.bmp'/></td></table></body></html>)";
}

void TestPage::pageText()
{
    QFETCH(QStringList, references);
    QFETCH(int, columns);
    QFETCH(QString, page);
    QCOMPARE(buildPage(references, columns), page);
}

// The html5 page's full-path references: every byte that is not a letter,
// digit, "-._~" or "/" as %XX, so that a browser reads the path as a path.
void TestPage::html5FullPathReference_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reference");
    QTest::newRow("plain") << "/out/cat_0001.png"
                           << "/out/cat_0001.png";
    QTest::newRow("web address characters") << "/my out/50% #1?a=b&c_0001.png"
                                            << "/my%20out/50%25%20%231%3Fa%3Db%26c_0001.png";
    QTest::newRow("markup and quotes") << "/o/it's <b>\"_0001.bmp"
                                       << "/o/it%27s%20%3Cb%3E%22_0001.bmp";
    QTest::newRow("beyond ASCII") << QString::fromUtf8("/o/Größe_0001.png")
                                  << "/o/Gr%C3%B6%C3%9Fe_0001.png";
    QTest::newRow("doubled separator inside kept") << "/out//cat_0001.png"
                                                   << "/out//cat_0001.png";
    QTest::newRow("root folder: no host name") << "//cat_0001.png"
                                               << "/cat_0001.png";
}

void TestPage::html5FullPathReference()
{
    QFETCH(QString, path);
    QFETCH(QString, reference);
    QCOMPARE(Html5Page::fullPathReference(path), reference);
}

// pageCell turns ' < > & and " into entities. Spaces and letters beyond ASCII pass htmlEscaped
// unchanged.
void TestPage::escaping()
{
    QCOMPARE(pageCell("/out/it's <b>&\"x\"_0001.bmp"),
             "<td><img src='/out/it&#39;s &lt;b&gt;&amp;&quot;x&quot;_0001.bmp'/></td>");
    const QString plain = QString::fromUtf8("/home/ünï côde/a b_0001.bmp");
    QCOMPARE(htmlEscaped(plain), plain);
}

// Only "#", "%" and "?" are escaped here. "%" is escaped even where it starts an existing escape,
// so "%23" becomes "%2523" and a browser decoding it once gets back the file's own name.
void TestPage::fullPathReferences_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reference");
    QTest::newRow("plain") << "/out/cat_0001.bmp"
                           << "/out/cat_0001.bmp";
    QTest::newRow("windows") << R"(C:\out\\cat_0001.bmp)"
                             << R"(C:\out\\cat_0001.bmp)";
    QTest::newRow("the three") << "/in/Take #2/50% what?_0001.bmp"
                               << "/in/Take %232/50%25 what%3F_0001.bmp";
    QTest::newRow("an escape already") << "/a/%23%3F_0001.png"
                                       << "/a/%2523%253F_0001.png";
    QTest::newRow("every other byte as it is")
        << QString::fromUtf8("/a b/ü'&<>\":;[]@!$+=,~_0001.jpg")
        << QString::fromUtf8("/a b/ü'&<>\":;[]@!$+=,~_0001.jpg");
}

void TestPage::fullPathReferences()
{
    QFETCH(QString, path);
    QFETCH(QString, reference);
    QCOMPARE(fullPathReference(path), reference);
}

// The first page is longer than the second so that any leftover tail would show. The callback
// given to WriteTextFile runs once in this write.
void TestPage::writeTextFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cat.htm");
    WriteTextFile(path, QStringLiteral("a much longer first page than the second"));
    int events = 0;
    const QString second = QString::fromUtf8("<b>é</b>");
    WriteTextFile(path, second, [&] { ++events; });
    QCOMPARE(events, 1);
    QCOMPARE(read(path), second.toUtf8()); // replaced whole, UTF-8, no BOM, no final newline
    // A read-only old page is replaced as well.
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    WriteTextFile(path, QStringLiteral("third"));
    QCOMPARE(read(path), QByteArray("third"));
    // Only cat.htm is in the folder afterwards, so the writes leave no other files behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"cat.htm"});
}

// The error for a missing folder carries the file's path in its description.
void TestPage::failedWriteKeepsOldPage()
{
    QTemporaryDir dir;
    try {
        WriteTextFile(dir.filePath("missing/cat.htm"), "x");
        QFAIL("wrote into a missing folder");
    } catch (const Failure &failure) {
        QCOMPARE(failure.number(), ErrorNumber::PathNotFound);
        QVERIFY(failure.description().contains("missing/cat.htm"));
    }
    // A folder that refuses new files: the old page must survive whole.
    const QString sub = dir.filePath("locked");
    QVERIFY(QDir().mkdir(sub));
    const QString path = sub + "/cat.htm";
    WriteTextFile(path, "old page");
    QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // A successful probe means the process bypasses folder permissions. Write access is restored
    // before skipping so that QTemporaryDir can remove the folder.
    QFile probe(sub + "/probe");
    if (probe.open(QIODevice::WriteOnly)) {
        probe.close();
        probe.remove();
        QFile::setPermissions(
            sub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QSKIP("running as root: a read-only folder still takes new files");
    }
    // The refused write must throw and must leave the old page's bytes whole.
    QVERIFY_THROWS_EXCEPTION(Failure, WriteTextFile(path, "new page"));
    QFile::setPermissions(sub,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(read(path), QByteArray("old page"));
}

// A page or tile left by another user (a run with sudo, a shared folder) is
// replaced whenever the folder lets this user rename over it, by each of the
// writers; only a folder that forbids it (sticky, owned by someone else) is
// reported. Needs root to make the files; the writers run in a child process
// that has given up root, since root passes every permission check.
void TestPage::otherUsersFile_data()
{
    // Modes are octal. 65534 is the user the child becomes, and 4242 owns the files. 01777 sets
    // the sticky bit, under which only the file's or the folder's owner may rename over or remove
    // a file in it.
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("folderOwner");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<bool>("replaced");
    constexpr int user = 65534;
    constexpr int other = 4242;
    QTest::newRow("our folder, their file") << 0755 << user << 0644 << true;
    QTest::newRow("our folder, their read-only file") << 0755 << user << 0444 << true;
    QTest::newRow("shared folder, their file") << 0777 << other << 0644 << true;
    QTest::newRow("sticky shared folder, their file") << 01777 << other << 0644 << false;
}

void TestPage::otherUsersFile()
{
    QFETCH(int, folderMode);
    QFETCH(int, folderOwner);
    QFETCH(int, fileMode);
    QFETCH(bool, replaced);
    // Giving files to another user with chown needs root.
    if (::geteuid() != 0)
        QSKIP("making another user's file needs root");
    constexpr uid_t user = 65534, other = 4242;
    QTemporaryDir dir;
    // The temporary folder must be open to others, or the unprivileged child could not reach the
    // output folder inside it.
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    const QString folder = dir.filePath("out");
    QVERIFY(QDir().mkdir(folder));
    const QByteArray encoded = QFile::encodeName(folder);
    const QStringList names{"page.htm", "quick_0001.bmp", "safe_0001.bmp", "whole_0001.jpg"};
    for (const QString &name : names) {
        const QByteArray path = QFile::encodeName(folder + '/' + name);
        QFile file(folder + '/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("left by another user");
        file.close();
        // Root makes each file, then hands it to the other user with the row's mode.
        QVERIFY(::chown(path.constData(), other, other) == 0);
        QVERIFY(::chmod(path.constData(), mode_t(fileMode)) == 0);
    }
    QVERIFY(::chown(encoded.constData(), uid_t(folderOwner), uid_t(folderOwner)) == 0);
    QVERIFY(::chmod(encoded.constData(), mode_t(folderMode)) == 0);

    // The child's exit status counts the writers that failed as expected.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        int right = 0;
        // The group ids are dropped before the user id, because after giving up root the process
        // could no longer change its groups. Exit status 100 cannot equal the count of four, so a
        // failed drop fails the test.
        if (::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0)
            ::_exit(100);
        QImage cell(3, 2, QImage::Format_RGB32);
        cell.fill(Qt::red);
        // SaveJPG reports any file failure as its encoder's file error.
        const auto attempt = [&](const std::function<void()> &write,
                                 int refused = ErrorNumber::PermissionDenied) {
            try {
                write();
                right += replaced ? 1 : 0;
            } catch (const Failure &failure) {
                right += !replaced && failure.number() == refused ? 1 : 0;
            }
        };
        attempt([&] { WriteTextFile(folder + "/page.htm", QStringLiteral("new page")); });
        attempt([&] { writeFileQuickly(folder + "/quick_0001.bmp", encodeBMP(cell)); });
        attempt([&] { SaveBMP(cell, folder + "/safe_0001.bmp"); });
        attempt([&] { SaveJPG(cell, folder + "/whole_0001.jpg", 90); },
                ErrorNumber::InvalidProcedureCall);
        ::_exit(right);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    // The status equals four only when all four writers behaved as the row expects.
    QCOMPARE(WEXITSTATUS(status), int(names.size()));

    // Hidden files are listed too, so any temporary file left behind would break the match with
    // the four names.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), names);
    for (const QString &name : names) {
        struct stat info
        {};
        QVERIFY(::stat(QFile::encodeName(folder + '/' + name).constData(), &info) == 0);
        const QByteArray content = read(folder + '/' + name);
        if (!replaced) {
            QCOMPARE(content, QByteArray("left by another user"));
            QCOMPARE(info.st_uid, other);
            continue;
        }
        QVERIFY2(content != "left by another user", qPrintable(name));
        QCOMPARE(info.st_uid, user);
        // A replaced file belongs to the child's user and keeps the old mode with owner write
        // added, so 0444 becomes 0644.
        QCOMPARE(info.st_mode & 0777, (mode_t(fileMode) | S_IWUSR) & 0777);
    }
    if (replaced) {
        QCOMPARE(read(folder + "/page.htm"), QByteArray("new page"));
        QVERIFY(read(folder + "/quick_0001.bmp").startsWith("BM"));
        QVERIFY(read(folder + "/safe_0001.bmp").startsWith("BM"));
        // Each replaced tile starts with its format's signature: "BM" for BMP and the bytes FF D8
        // for JPEG.
        QVERIFY(read(folder + "/whole_0001.jpg").startsWith("\xff\xd8"));
    }
}

QTEST_GUILESS_MAIN(TestPage)
#include "tst_page.moc"
