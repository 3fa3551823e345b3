// The table page: its exact bytes, escaping, and how the file is written.

#include "referencewriters.h"

#include <errortrap.h>
#include <htmlpage.h>
#include <tilenaming.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tessarine;

class TestPage : public QObject
{
    Q_OBJECT

private slots:
    void pageText_data();
    void pageText();
    void escaping();
    void writeTextFile();
    void failedWriteKeepsOldPage();

private:
    // Returns the file's raw bytes, or the text "<unreadable>" when it cannot be opened, so a
    // failed open shows up in a comparison as a distinct value rather than as empty contents.
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
};

// Each row gives the tile references in order, the column count and the exact expected page. A row
// closes and a new one opens after every `columns` cells, and the last row is followed straight by
// </table>. In the 3x1 row, three references in one column become three rows.
void TestPage::pageText_data()
{
    QTest::addColumn<QStringList>("references");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("page");
    const auto W = PathStyle::Windows;
    QStringList cat;
    for (int n = 1; n <= 4; ++n)
        cat << tilePath(R"(C:\out)", "cat", n, ".bmp", W);
    QTest::newRow("2x2 windows") << cat << 2
        << R"(<html><title>Image Split</title><body><table cellpadding=0 cellspacing=0 border=0><tr><td><img src='C:\out\cat_0001.bmp'/></td><td><img src='C:\out\cat_0002.bmp'/></td></tr><tr><td><img src='C:\out\cat_0003.bmp'/></td><td><img src='C:\out\cat_0004.bmp'/></td></table></body></html>)";
    QTest::newRow("1x1") << QStringList{"/o/a_0001.jpg"} << 1
        << "<html><title>Image Split</title><body><table cellpadding=0 cellspacing=0 border=0>"
           "<tr><td><img src='/o/a_0001.jpg'/></td></table></body></html>";
    QTest::newRow("3x1") << QStringList{"a", "b", "c"} << 1
        << "<html><title>Image Split</title><body><table cellpadding=0 cellspacing=0 border=0>"
           "<tr><td><img src='a'/></td></tr><tr><td><img src='b'/></td></tr><tr>"
           "<td><img src='c'/></td></table></body></html>";
    // A trailing backslash on the folder gives a doubled separator in the tile path, and the page
    // carries it as it is, because backslashes are not escaped.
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

void TestPage::escaping()
{
    // The single quote, angle brackets, ampersand and double quote each become an entity inside
    // the single-quoted src attribute.
    QCOMPARE(pageCell("/out/it's <b>&\"x\"_0001.bmp"),
             "<td><img src='/out/it&#39;s &lt;b&gt;&amp;&quot;x&quot;_0001.bmp'/></td>");
    const QString plain = QString::fromUtf8("/home/ünï côde/a b_0001.bmp");
    // Non-ASCII letters and spaces pass through escaping unchanged.
    QCOMPARE(htmlEscaped(plain), plain);
}

void TestPage::writeTextFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cat.htm");
    // The first text is longer than the second, so any leftover tail after the second write would
    // show in the comparison below.
    WriteTextFile(path, QStringLiteral("a much longer first page than the second"));
    int events = 0;
    const QString second = QString::fromUtf8("<b>é</b>");
    // The optional third argument is a callable, and one write must invoke it exactly once.
    WriteTextFile(path, second, [&] { ++events; });
    QCOMPARE(events, 1);
    QCOMPARE(read(path), second.toUtf8()); // replaced whole, UTF-8, no BOM, no final newline
    // A read-only old page is replaced as well.
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    WriteTextFile(path, QStringLiteral("third"));
    QCOMPARE(read(path), QByteArray("third"));
    // Afterwards the folder holds only the page, so none of the three writes leaves a temporary or
    // spare file behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"cat.htm"});
}

void TestPage::failedWriteKeepsOldPage()
{
    QTemporaryDir dir;
    try {
        // A write into a folder that does not exist throws a Failure numbered PathNotFound whose
        // description names the path.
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
    // Leaves the folder readable and searchable but not writable.
    QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Root ignores permission bits, so if a probe file can be created the refusal cannot be
    // tested. Write permission is restored before skipping so that the temporary folder can still
    // be removed.
    QFile probe(sub + "/probe");
    if (probe.open(QIODevice::WriteOnly)) {
        probe.close();
        probe.remove();
        QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QSKIP("running as root: a read-only folder still takes new files");
    }
    QVERIFY_THROWS_EXCEPTION(Failure, WriteTextFile(path, "new page"));
    // Permissions go back before the read and before the temporary folder removes itself.
    QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(read(path), QByteArray("old page"));
}

// Generates a main that runs these slots without a GUI application object.
QTEST_GUILESS_MAIN(TestPage)
#include "tst_page.moc"
