// The shared path routines, in the native and the Windows separator style.

#include "core/paths.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tessarine;

// Registers PathStyle with the meta-type system so it can be a QTest data column.
Q_DECLARE_METATYPE(tessarine::PathStyle)

class TestPaths : public QObject
{
    Q_OBJECT

private slots:
    void normalisePath_data();
    void normalisePath();
    void fileNameOfPath_data();
    void fileNameOfPath();
    void existenceTests();
    void attributes();
    void nativeNames_data();
    void nativeNames();

private:
    // QVERIFY in this helper returns only from touch, so a failed open is recorded but the caller
    // goes on to its next step.
    static void touch(const QString &path, const QByteArray &bytes = "x")
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

// Windows style treats only backslash as a separator, Posix only slash; the rows show how runs of
// separators are shortened at the start of a path and inside it.
void TestPaths::normalisePath_data()
{
    QTest::addColumn<PathStyle>("style");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("normal");
    const auto W = PathStyle::Windows;
    const auto P = PathStyle::Posix;
    // A run of two inside a path becomes one.
    QTest::newRow("win join") << W << R"(C:\out\\cat.jpg)"
                              << R"(C:\out\cat.jpg)";
    QTest::newRow("win network") << W << R"(\\server\share\a.bmp)"
                                 << R"(\\server\share\a.bmp)";
    // In Windows style leading runs of one, two or three all become two.
    QTest::newRow("win three leading") << W << R"(\\\server\a)"
                                       << R"(\\server\a)";
    QTest::newRow("win one leading") << W << R"(\dir\a)"
                                     << R"(\\dir\a)";
    // Inside, runs of three or four become two, not one.
    QTest::newRow("win run of three inside") << W << R"(C:\a\\\b)"
                                             << R"(C:\a\\b)";
    QTest::newRow("win run of four inside") << W << R"(C:\a\\\\b)"
                                            << R"(C:\a\\b)";
    QTest::newRow("win only separators") << W << R"(\\\\)"
                                         << R"(\\)";
    QTest::newRow("win keeps slash, case, dots, final") << W << R"(C:\A/b\..\c\)"
                                                        << R"(C:\A/b\..\c\)";
    QTest::newRow("win empty") << W << ""
                               << "";
    QTest::newRow("posix join") << P << "/out//cat.jpg"
                                << "/out/cat.jpg";
    // In Posix style leading runs of two, three or four slashes become one.
    QTest::newRow("posix root run") << P << "///srv/a"
                                    << "/srv/a";
    QTest::newRow("posix two leading") << P << "//srv/a"
                                       << "/srv/a";
    // Three slashes inside become two, as in Windows style.
    QTest::newRow("posix run of three inside") << P << "/a///b"
                                               << "/a//b";
    QTest::newRow("posix relative") << P << "a//b"
                                    << "a/b";
    QTest::newRow("posix keeps backslash") << P << R"(/a\\b)"
                                           << R"(/a\\b)";
    QTest::newRow("posix only separators") << P << "////"
                                           << "/";
    QTest::newRow("posix empty") << P << ""
                                 << "";
}

void TestPaths::normalisePath()
{
    QFETCH(PathStyle, style);
    QFETCH(QString, path);
    QFETCH(QString, normal);
    QCOMPARE(NormalisePath(path, style), normal);
}

// The name is whatever follows the style's last separator: empty after a final separator, the
// whole string when none occurs.
void TestPaths::fileNameOfPath_data()
{
    QTest::addColumn<PathStyle>("style");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    const auto W = PathStyle::Windows;
    const auto P = PathStyle::Posix;
    QTest::newRow("win full") << W << R"(C:\b\my.dog.gif)"
                              << "my.dog.gif";
    QTest::newRow("win no folder") << W << "cat.jpg"
                                   << "cat.jpg";
    QTest::newRow("win final separator") << W << R"(C:\out\)"
                                         << "";
    // Forward slashes are no separator in Windows style, so nothing is cut off.
    QTest::newRow("win slash is no separator") << W << "C:/a/b.png"
                                               << "C:/a/b.png";
    QTest::newRow("empty") << W << ""
                           << "";
    QTest::newRow("posix full") << P << "/p/cat.jpg"
                                << "cat.jpg";
    QTest::newRow("posix final separator") << P << "/p/"
                                           << "";
    QTest::newRow("posix backslash is a name") << P << R"(/p/a\b.png)"
                                               << R"(a\b.png)";
}

void TestPaths::fileNameOfPath()
{
    QFETCH(PathStyle, style);
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(FileNameOfPath(path, style), name);
}

// IsExistingFile must hold for hidden, read-only, permissionless and linked files, but not for
// folders, an empty path, a missing name or a wildcard pattern, which is taken literally.
void TestPaths::existenceTests()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("a.bmp"));
    touch(file);
    const QString hidden = dir.filePath(QStringLiteral(".h.bmp"));
    touch(hidden);
    const QString readOnly = dir.filePath(QStringLiteral("ro.bmp"));
    touch(readOnly);
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
    const QString unreadable = dir.filePath(QStringLiteral("none.bmp"));
    touch(unreadable);
    // No permission bits at all: existence must still be reported without reading the file.
    QFile::setPermissions(unreadable, QFileDevice::Permissions());
    const QString link = dir.filePath(QStringLiteral("link.bmp"));
    // On Unix QFile::link makes a symbolic link, here to a plain file.
    QVERIFY(QFile::link(file, link));

    for (const QString &path : {file, hidden, readOnly, unreadable, link})
        QVERIFY2(IsExistingFile(path), qPrintable(path));
    // A trailing slash on the folder does not make it count as a file.
    for (const QString &path :
         {dir.path(), dir.path() + QLatin1Char('/'), QString(),
          dir.filePath(QStringLiteral("missing.bmp")), dir.filePath(QStringLiteral("*.bmp"))})
        QVERIFY2(!IsExistingFile(path), qPrintable(path));

    QVERIFY(IsExistingFolder(dir.path()));
    // A trailing separator still names the folder.
    QVERIFY(IsExistingFolder(dir.path() + QLatin1Char('/')));
    QVERIFY(!IsExistingFolder(file));
    QVERIFY(!IsExistingFolder(QString()));
    QVERIFY(!IsExistingFolder(dir.filePath(QStringLiteral("missing"))));
    QVERIFY(FileExists(file));
    QVERIFY(!FileExists(dir.filePath(QStringLiteral("missing"))));
}

// The flags expected here: Archive for a plain file, plus Hidden for a leading dot and ReadOnly
// when only the owner may read.
void TestPaths::attributes()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.png"));
    touch(file);
    QCOMPARE(fileAttributes(file), Attribute::Archive);
    const QString hiddenReadOnly = dir.filePath(QStringLiteral(".b.png"));
    touch(hiddenReadOnly);
    QFile::setPermissions(hiddenReadOnly, QFileDevice::ReadOwner);
    QCOMPARE(fileAttributes(hiddenReadOnly),
             Attribute::Archive | Attribute::Hidden | Attribute::ReadOnly);
    QCOMPARE(fileAttributes(dir.path()), Attribute::Directory);
    QCOMPARE(fileAttributes(dir.path() + QLatin1Char('/')), Attribute::Directory);
    const QString link = dir.filePath(QStringLiteral("sub"));
    QVERIFY(QFile::link(dir.path(), link));
    // A symbolic link to a folder reports Directory and ReparsePoint together.
    QCOMPARE(fileAttributes(link), Attribute::Directory | Attribute::ReparsePoint);
    // A dot-folder is hidden and system, as the programs' own storage.
    const QString dotFolder = dir.filePath(QStringLiteral(".cache"));
    QVERIFY(QDir().mkdir(dotFolder));
    QCOMPARE(fileAttributes(dotFolder), 22);
    // The trailing-slash form must give the same value as the plain path.
    QCOMPARE(fileAttributes(dotFolder + QLatin1Char('/')), 22);
    const QString dotLink = dir.filePath(QStringLiteral(".config"));
    QVERIFY(QFile::link(dotFolder, dotLink));
    QCOMPARE(fileAttributes(dotLink), 1046);
    // A missing path and an empty one both give -1 rather than a flag set.
    QCOMPARE(fileAttributes(dir.filePath(QStringLiteral("missing"))), -1);
    QCOMPARE(fileAttributes(QString()), -1);
}

// File-name bytes and the text that stands for them: valid UTF-8 decodes as
// usual, every other byte is kept and comes back exactly; names written out
// show U+FFFD in its place.
void TestPaths::nativeNames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("written");
    // A one-character string holding U+FFFD, the character written for each kept byte.
    const QString odd(QChar::ReplacementCharacter);
    QTest::newRow("ascii") << QByteArray("/a/b.jpg") << QStringLiteral("/a/b.jpg");
    QTest::newRow("utf-8") << QByteArray("/caf\xC3\xA9/\xF0\x9F\x90\x88.jpg")
                           << QStringLiteral("/caf\u00E9/\U0001F408.jpg");
    // A lone byte 0xE9 starts no valid UTF-8 sequence, so it is kept and written as one U+FFFD.
    QTest::newRow("latin-1 byte") << QByteArray("/caf\xE9/x") << "/caf" + odd + "/x";
    QTest::newRow("stray continuation") << QByteArray("\x80\xBF") << odd + odd;
    // A sequence cut short keeps each of its bytes separately: two bytes, two replacements.
    QTest::newRow("cut short") << QByteArray("a\xE2\x82") << "a" + odd + odd;
    // Overlong, surrogate and out-of-range encodings are rejected byte by byte too, one
    // replacement per byte.
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << odd + odd;
    QTest::newRow("surrogate") << QByteArray("\xED\xB2\x80") << odd + odd + odd;
    QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << odd + odd + odd + odd;
    // A real U+FFFD in the name decodes normally, so its text equals its written form and
    // holdsKeptBytes must be false.
    QTest::newRow("U+FFFD itself") << QByteArray("\xEF\xBF\xBD") << odd;
}

void TestPaths::nativeNames()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, written);
    const QString text = nativeNameText(bytes);
    // Converting back must give the original bytes exactly, kept bytes included.
    QCOMPARE(nativeNameBytes(text), bytes);
    QCOMPARE(withKeptBytesReplaced(text), written);
    // Kept bytes are present exactly when the written form differs from the text; the U+FFFD row
    // checks that a genuine replacement character does not count.
    QCOMPARE(holdsKeptBytes(text), text != written);
    // A character beyond U+FFFF whose second half looks like a kept byte.
    const QString astral = QString::fromUcs4(U"\U00010080");
    // Because the pair is a valid character beyond U+FFFF it must not count as kept, and converts
    // back as its ordinary UTF-8.
    QVERIFY(!holdsKeptBytes(astral));
    QCOMPARE(nativeNameBytes(astral), astral.toUtf8());
}

QTEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
