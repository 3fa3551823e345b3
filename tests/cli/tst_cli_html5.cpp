// tessarine-split --page html5: the page's bytes, its tiles as a browser finds
// them, and an HTML checker's verdict.

#include "tests/support/programrun.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// Each test writes a generated picture to m_in, runs the program with --out m_out and reads the
// .htm page back; init gives every test and data row new folders.
class TestCliHtml5 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void page_data();
    void page();
    void defaultPageUnchanged();
    void passesHtmlChecker();

private:
    ProgramResult run(const QStringList &arguments) { return runProgram(m_program, arguments); }
    // Writes a generated picture of the given size into m_in and returns its path.
    QString image(const QString &name, QSize size);

    QString m_program;
    std::unique_ptr<QTemporaryDir> m_in;
    // Held by unique_ptr so init can replace them; the old QTemporaryDir removes its folder when
    // destroyed.
    std::unique_ptr<QTemporaryDir> m_out;
};

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // An unreadable page gives an empty array, so the test's own comparisons report the failure.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An attribute value as a browser reads it.
QString unescaped(QString text)
{
    // "&amp;" is replaced last: replacing it first would turn "&amp;lt;" into "<" instead of the
    // literal text "&lt;".
    return text.replace("&lt;", "<")
        .replace("&gt;", ">")
        .replace("&quot;", "\"")
        .replace("&#39;", "'")
        .replace("&amp;", "&");
}

} // namespace

void TestCliHtml5::initTestCase()
{
    m_program = builtProgram(QStringLiteral("tessarine-split"));
    QVERIFY2(QFile::exists(m_program), qPrintable(m_program));
}

void TestCliHtml5::init()
{
    m_in = std::make_unique<QTemporaryDir>();
    m_out = std::make_unique<QTemporaryDir>();
}

QString TestCliHtml5::image(const QString &name, QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 7 % 256, y % 256, (x + y) % 200));
    const QString path = m_in->filePath(name);
    if (!picture.save(path))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestCliHtml5::page_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("alt");
    // Rows 2 and 3 of the tall picture start at 1200 and 1800 pixels, below
    // the first screen: lazy. The pixels left over (3 and 1) are in no tile.
    QTest::newRow("plain, full path")
        << "cat.png" << QSize(63, 2401) << 4 << 3 << QStringList{} << "cat";
    QTest::newRow("plain, relative, jpg") << "cat.png" << QSize(63, 2401) << 4 << 3
                                          << QStringList{"--relative", "--format", "jpg"} << "cat";
    // "#", "%", "?" and ":" would start a fragment, an escape, a query or a scheme in a web
    // address, so the page must encode them in each tile reference.
    QTest::newRow("web address characters, full path")
        << QString::fromUtf8("Größe #2 50% a?b:c.png") << QSize(90, 60) << 2 << 2
        << QStringList{"--format", "webp"} << QString::fromUtf8("Größe #2 50% a?b:c");
    QTest::newRow("web address characters, relative")
        << QString::fromUtf8("Größe #2 50% a?b:c.png") << QSize(90, 60) << 1 << 3
        << QStringList{"--relative", "--format", "png"} << QString::fromUtf8("Größe #2 50% a?b:c");
    // Quotes, angle brackets and "&" in the name must be escaped in the attributes; unescaped()
    // reverses that before comparing.
    QTest::newRow("markup characters, bmp")
        << "it's <b>&\"x\".png" << QSize(40, 30) << 1 << 1 << QStringList{} << "it's <b>&\"x\"";
    // --alt replaces the text alternative, which otherwise is the picture's base name.
    QTest::newRow("--alt with markup")
        << "dog.png" << QSize(40, 30) << 3 << 1
        << QStringList{"--relative", "--alt", "A dog's \"best\" <friend> & me"}
        << "A dog's \"best\" <friend> & me";
}

// Everything the page must hold, read as a browser reads it: each tile's
// reference resolved against the page's address names the tile's file.
void TestCliHtml5::page()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(QStringList, options);
    QFETCH(QString, alt);
    const QString picture = image(name, size);
    const ProgramResult result = run(QStringList{"--page", "html5", "--rows", QString::number(rows),
                                                 "--cols", QString::number(columns), "--out",
                                                 m_out->path(), picture}
                                     + options);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, "tessarine-split: Done.\n");

    // Everything before the first dot; no name used here has a dot before its extension.
    const QString base = name.left(name.indexOf('.'));
    const QString pagePath = m_out->filePath(base + ".htm");
    const QString page = QString::fromUtf8(readAll(pagePath));
    // Integer division drops the leftover: 63 by 2401 with 3 columns and 4 rows gives 21 by 600
    // tiles and a shown size of 63 by 2400.
    const QSize tile(size.width() / columns, size.height() / rows);
    const QSize shown(tile.width() * columns, tile.height() * rows);
    QVERIFY2(
        page.startsWith("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                        "<title>Image Split</title>\n<style>\n"),
        qPrintable(page.left(300)));
    QVERIFY(page.endsWith("</div>\n</body>\n</html>\n"));
    QVERIFY(!page.contains("cellpadding") && !page.contains("<table"));
    QVERIFY(page.contains(QStringLiteral("grid-template-columns:repeat(%1,minmax(0,1fr));"
                                         "grid-template-rows:repeat(%2,minmax(0,1fr));")
                              .arg(columns)
                              .arg(rows)));
    // The page states the shown size, not the picture's, so the grid keeps the tiles' aspect
    // ratio.
    QVERIFY(page.contains(QStringLiteral("max-width:%1px;aspect-ratio:%1/%2}")
                              .arg(shown.width())
                              .arg(shown.height())));

    // One text alternative for the whole picture.
    const QRegularExpression box("<div class=\"picture\" role=\"img\" aria-label=\"([^\"<>]*)\">");
    // Exactly one role= and one aria-label, and no non-empty alt, since "[^\"]" does not match the
    // tiles' alt="".
    QCOMPARE(page.count(QRegularExpression("role=|aria-|alt=\"[^\"]")), 2);
    QCOMPARE(unescaped(box.match(page).captured(1)), alt);

    // Decorative tiles, each with its size, the ones below the first screen
    // lazy, each naming its tile's file whatever the name holds.
    const QUrl pageUrl = QUrl::fromLocalFile(pagePath);
    const QImage whole(picture);
    QRegularExpressionMatchIterator cells = QRegularExpression(
                                                "<img src=\"([^\"<>]*)\" alt=\"\" width=\"(\\d+)\" "
                                                "height=\"(\\d+)\"( loading=\"lazy\")?>\n")
                                                .globalMatch(page);
    int n = 0;
    for (; cells.hasNext(); ++n) {
        const QRegularExpressionMatch cell = cells.next();
        QCOMPARE(QSize(cell.captured(2).toInt(), cell.captured(3).toInt()), tile);
        // A tile is lazy when its row's top edge is at 1080 or below: with 600-pixel rows, rows
        // starting at 0 and 600 are eager, 1200 and 1800 lazy.
        QCOMPARE(cell.hasCaptured(4), (n / columns) * tile.height() >= 1080);
        // StrictMode rejects unencoded characters such as spaces, and resolving against the page's
        // file address makes a stray "#" or "?" show up as a fragment or query.
        const QUrl tileUrl = pageUrl.resolved(QUrl(unescaped(cell.captured(1)), QUrl::StrictMode));
        QVERIFY2(tileUrl.isValid() && !tileUrl.hasFragment() && !tileUrl.hasQuery(),
                 qPrintable(cell.captured(1)));
        const QImage saved(tileUrl.toLocalFile());
        QCOMPARE(saved.size(), tile);
        // jpg and webp tiles are only checked for size; other formats are compared pixel for pixel
        // after conversion to one format.
        if (!options.contains("jpg") && !options.contains("webp")) {
            // Tiles come in row order: n % columns is the column, n / columns the row.
            const QRect cellRect(QPoint(n % columns * tile.width(), n / columns * tile.height()),
                                 tile);
            QCOMPARE(saved.convertToFormat(QImage::Format_RGB888),
                     whole.copy(cellRect).convertToFormat(QImage::Format_RGB888));
        }
    }
    // Every tile appears exactly once, none extra.
    QCOMPARE(n, rows * columns);
}

// --page table is the page written without --page, and it stays the table.
void TestCliHtml5::defaultPageUnchanged()
{
    const QString picture = image("cat.png", QSize(60, 40));
    QCOMPARE(run({"--out", m_out->path(), picture}).exitCode, 0);
    const QByteArray page = readAll(m_out->filePath("cat.htm"));
    // The page written without --page is the table page.
    QVERIFY(page.startsWith("<html><title>Image Split</title><body><table cellpadding=0"));
    // Removing it makes the next comparison read the second run's page, not this one.
    QVERIFY(QFile::remove(m_out->filePath("cat.htm")));
    // --alt is accepted with --page table but must not change a byte of the page.
    QCOMPARE(run({"--page", "table", "--alt", "ignored", "--out", m_out->path(), picture}).exitCode,
             0);
    QCOMPARE(readAll(m_out->filePath("cat.htm")), page);
}

// Debian's tidy, where it is installed, finds no error in a page whose names
// and text alternative hold markup, and warns of nothing but the loading
// attribute, which tidy 5.6 (Debian 12) predates.
void TestCliHtml5::passesHtmlChecker()
{
    const QString tidy = QStandardPaths::findExecutable("tidy");
    if (tidy.isEmpty())
        QSKIP("tidy is not installed (apt-get install tidy)");
    // 2400 pixels over 3 rows gives 800-pixel rows, so the last row starts at 1600 and its tiles
    // carry loading, the one warning tolerated.
    const QString picture = image("it's <b>&\"x\" #1.png", QSize(90, 2400));
    for (const QStringList &options :
         {QStringList{}, QStringList{"--relative", "--alt", "<&'\">"}}) {
        QCOMPARE(run(QStringList{"--page", "html5", "--rows", "3", "--cols", "2", "--out",
                                 m_out->path(), picture}
                     + options)
                     .exitCode,
                 0);
        QProcess checker;
        // -errors makes tidy print only its diagnostics, -quiet drops the summary; its exit code
        // is 1 for warnings and 2 for errors, so up to 1 passes.
        checker.start(tidy, {"-errors", "-quiet", m_out->filePath("it's <b>&\"x\" #1.htm")});
        QVERIFY(checker.waitForFinished(60000));
        const QString said = QString::fromUtf8(checker.readAllStandardError());
        QString unexpected = said;
        // Each warning about loading is removed; anything left over fails the check and is printed
        // in full.
        unexpected.remove(QRegularExpression(
            "line \\d+ column \\d+ - Warning: <img> proprietary attribute \"loading\"\n"));
        QVERIFY2(checker.exitCode() <= 1 && unexpected.isEmpty(), qPrintable(said));
    }
}

QTEST_GUILESS_MAIN(TestCliHtml5)
#include "tst_cli_html5.moc"
