// tessarine-split as a script runs it: exit status, standard error, files.

#include "tests/hostile/sandbox.h"
#include "tests/support/programrun.h"
#include "tests/support/psnr.h"
#include "tests/support/referencewriters.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cmath>

class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void splitsAndExitsZero();
    void failedStepsExitOne();
    void checksExitTwo_data();
    void checksExitTwo();
    void folderThatTakesNoFileExitsTwo();
    void helpAndVersion();
    void relativeOutputFolder();
    void tileFormats_data();
    void tileFormats();
    void relativePagesTravel();
    void fullPathPagesUnderOddNames();
    void sameBaseNameExitsOne();

private:
    using Result = ProgramResult;
    Result run(const QStringList &arguments, const QString &workingFolder = {})
    {
        return runProgram(m_program, arguments, workingFolder);
    }
    QString image(const QString &name, int width = 60, int height = 40);
    QStringList outputFiles() const { return QDir(m_out->path()).entryList(QDir::Files, QDir::Name); }
    static void checkPageCells(const QString &pageFile, const QString &tiles,
                               const QString &picture, QUrl::ParsingMode mode);

    QString m_program;
    std::unique_ptr<QTemporaryDir> m_in;
    std::unique_ptr<QTemporaryDir> m_out;
};

void TestCli::initTestCase()
{
    m_program = builtProgram(QStringLiteral("tessarine-split"));
    QVERIFY2(QFile::exists(m_program), qPrintable(m_program));
}

void TestCli::init()
{
    m_in = std::make_unique<QTemporaryDir>();
    m_out = std::make_unique<QTemporaryDir>();
}

QString TestCli::image(const QString &name, int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb(x * 4, y * 6, 128));
    const QString path = m_in->filePath(name);
    if (!picture.save(path))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestCli::splitsAndExitsZero()
{
    const QString cat = image("cat.png");
    const Result result = run({"--rows", "2", "--cols", "3", "--out", m_out->path(), cat});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, "tessarine-split: Done.\n"); // no progress line off a terminal
    QCOMPARE(outputFiles(),
             QStringList({"cat.htm", "cat_0001.bmp", "cat_0002.bmp", "cat_0003.bmp", "cat_0004.bmp",
                          "cat_0005.bmp", "cat_0006.bmp"}));
    QFile page(m_out->filePath("cat.htm"));
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QByteArray bytes = page.readAll();
    QVERIFY(bytes.startsWith("<html><title>Image Split</title><body><table cellpadding=0 cellspacing=0 border=0><tr><td><img src='"
                             + m_out->filePath("cat_0001.bmp").toUtf8() + "'/></td>"));
    QVERIFY(bytes.endsWith("cat_0006.bmp'/></td></table></body></html>"));

    const Result jpeg = run({"--format", "jpg", "--quality", "80", "--rows", "1", "--cols", "2",
                             "--out", m_out->path(), cat});
    QCOMPARE(jpeg.exitCode, 0);
    QCOMPARE(QImage(m_out->filePath("cat_0002.jpg")).size(), QSize(30, 40));
}

void TestCli::failedStepsExitOne()
{
    const QString good = image("good.png");
    const QString missing = m_in->filePath("missing.png");
    const Result result = run({"--out", m_out->path(), missing, good});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err,
             "tessarine-split: Application Error\nFile not found: " + missing
                 + "\nin Quorvane2021/08/31.Form1.PushButton2_Click at line 128\n\n"
                   "Please email screenshot of this message to support@tessarine.example\n"
                   "tessarine-split: Done.\n");
    QVERIFY(QFile::exists(m_out->filePath("good.htm")));

    // A PNG or WebP tile that cannot be written is reported as a JPEG tile is,
    // at the save's step; its cell stays in the page.
    for (const char *format : {"png", "webp"}) {
        const QString blocked = m_out->filePath(QStringLiteral("good_0002.")
                                                + QLatin1String(format));
        QVERIFY(QDir().mkdir(blocked));
        const Result tile = run(
            {"--format", format, "--rows", "1", "--cols", "2", "--out", m_out->path(), good});
        QCOMPARE(tile.exitCode, 1);
        QCOMPARE(tile.err,
                 "tessarine-split: Application Error\nCannot save the image. GDI+ Error:7"
                 "\nin Quorvane2021/08/31.Form1.PushButton2_Click at line 148\n\n"
                 "Please email screenshot of this message to support@tessarine.example\n"
                 "tessarine-split: Done.\n");
        QVERIFY(
            QFile::exists(m_out->filePath(QStringLiteral("good_0001.") + QLatin1String(format))));
        QFile page(m_out->filePath("good.htm"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        QVERIFY(page.readAll().endsWith("<img src='" + blocked.toUtf8()
                                        + "'/></td></table></body></html>"));
    }
}

void TestCli::checksExitTwo_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("withImage");
    QTest::newRow("no images") << QStringList{"--rows", "x"} << "No files added." << false;
    QTest::newRow("missing folder") << QStringList{"--out", "/nonexistent/folder", "--rows", "x"}
                                    << "Folder does not exist. Please select another folder." << true;
    QTest::newRow("rows") << QStringList{"--rows", "x4", "--cols", "0"}
                          << "You must enter a valid row number." << true;
    QTest::newRow("columns") << QStringList{"--cols", "-1"} << "You must enter a valid column number."
                             << true;
    QTest::newRow("quality text") << QStringList{"--format", "jpg", "--quality", "abc"}
                                  << "You must input numeric value." << true;
    QTest::newRow("empty list before quality")
        << QStringList{"--format", "jpg", "--quality", "abc"} << "No files added." << false;
    QTest::newRow("quality range") << QStringList{"--format", "JPG", "--quality", "300"}
                                   << "Quality must be between 0 to 255" << true;
    QTest::newRow("unknown option") << QStringList{"--colour"} << "unknown option '--colour'" << true;
    QTest::newRow("bad format") << QStringList{"--format", "gif"}
                                << "--format must be bmp, jpg, png or webp, not 'gif'" << true;
    QTest::newRow("bad page") << QStringList{"--page", "svg"}
                              << "--page must be table or html5, not 'svg'" << true;
    QTest::newRow("webp quality") << QStringList{"--format", "webp", "--quality", "-1"}
                                  << "Quality must be between 0 to 255" << true;
    QTest::newRow("missing value") << QStringList{"--out", QDir::tempPath(), "--rows"} << "--rows needs a value" << false;
}

void TestCli::checksExitTwo()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QFETCH(bool, withImage);
    if (!arguments.contains("--out"))
        arguments << "--out" << m_out->path();
    if (withImage)
        arguments << image("a.png");
    const Result result = run(arguments);
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.startsWith("tessarine-split: " + message + "\n"), qPrintable(result.err));
    QVERIFY(outputFiles().isEmpty());
}

// A folder that exists but takes no new file: one message, exit 2, nothing
// written (not one report per tile and page).
void TestCli::folderThatTakesNoFileExitsTwo()
{
    const QStringList arguments{"--out",  m_out->path(), "--rows",       "10",
                                "--cols", "10",          image("a.png"), image("b.png")};
    Result result;
    {
        ReadOnlyFolder readOnly(m_out->path());
        if (!readOnly.ok())
            QSKIP(qPrintable(readOnly.why()));
        result = run(arguments);
    }
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.err,
             QStringLiteral("tessarine-split: Files cannot be created in this folder. "
                            "Please select another folder.\n"));
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestCli::helpAndVersion()
{
    const Result help = run({"--help"});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.startsWith("Usage: tessarine-split"));
    for (const char *named : {"--relative", "png", "webp", "--page", "html5", "--alt"})
        QVERIFY2(help.out.contains(QLatin1String(named)), named);
    const Result version = run({"--version"});
    QCOMPARE(version.exitCode, 0);
    QVERIFY(version.out.startsWith("tessarine-split 1."));
}

void TestCli::relativeOutputFolder()
{
    // The pages name their tiles by full path, so a relative --out (and the
    // default, the current folder) is made absolute.
    QVERIFY(QDir(m_out->path()).mkdir("tiles"));
    const QString picture = image("rel.png");
    QCOMPARE(run({"--rows", "1", "--cols", "1", "--out", "tiles", picture}, m_out->path()).exitCode, 0);
    QFile page(m_out->filePath("tiles/rel.htm"));
    QVERIFY(page.open(QIODevice::ReadOnly));
    QVERIFY(page.readAll().contains("src='" + m_out->filePath("tiles/rel_0001.bmp").toUtf8() + "'"));
    QCOMPARE(run({"--rows", "1", "--cols", "1", picture}, m_out->path()).exitCode, 0);
    QVERIFY(QFile::exists(m_out->filePath("rel.htm")));
}

namespace {

// The cell of a rows x columns grid of source, as the tiles are cut.
QImage cellOf(const QImage &source, int rows, int columns, int n)
{
    const QSize cell(source.width() / columns, source.height() / rows);
    return source
        .copy(QRect(QPoint((n % columns) * cell.width(), (n / columns) * cell.height()), cell))
        .convertToFormat(QImage::Format_RGB888);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// PNG and WebP tiles from pictures read by each kind of source (streamed
// PNG and BMP, a TIFF loaded whole): lossless ones decode to exactly the
// cells; WebP below 100 loses about what JPEG tiles at that quality lose. PNG
// takes no quality.
void TestCli::tileFormats_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("extension");
    // Infinity: exact. Lossy: what WebP keeps of this picture's sharp blue
    // square (about 29 dB at 80, 27 at 30; 40 and 35 elsewhere).
    QTest::addColumn<double>("minimumPsnr");
    const double exact = std::numeric_limits<double>::infinity();
    QTest::newRow("png from png") << "p.png" << QStringList{"--format", "png", "--quality", "abc"}
                                  << ".png" << exact;
    QTest::newRow("png from bmp") << "p.bmp" << QStringList{"--format", "PNG"} << ".png" << exact;
    QTest::newRow("png from tiff") << "p.tif" << QStringList{"--format", "png"} << ".png" << exact;
    QTest::newRow("webp 100 from png")
        << "p.png" << QStringList{"--format", "webp", "--quality", "100"} << ".webp" << exact;
    QTest::newRow("webp 100 from tiff")
        << "p.tif" << QStringList{"--format", "webp", "--quality", "100"} << ".webp" << exact;
    QTest::newRow("webp 80 from bmp")
        << "p.bmp" << QStringList{"--format", "webp"} << ".webp" << 27.0;
    QTest::newRow("webp 30 from png")
        << "p.png" << QStringList{"--format", "webp", "--quality", "30"} << ".webp" << 25.0;
}

void TestCli::tileFormats()
{
    QFETCH(QString, source);
    QFETCH(QStringList, options);
    QFETCH(QString, extension);
    QFETCH(double, minimumPsnr);
    const bool exact = std::isinf(minimumPsnr);
    // Cells of 30 x 31, two rows left over; smooth shading with a sharp-edged
    // square, every pixel different.
    QImage shaded(90, 62, QImage::Format_RGB32);
    for (int y = 0; y < shaded.height(); ++y)
        for (int x = 0; x < shaded.width(); ++x)
            shaded.setPixel(x, y,
                            qRgb(2 * x, 3 * y, x > 40 && x < 60 && y > 20 && y < 40 ? 40 : 200));
    const QString picture = m_in->filePath(source);
    QVERIFY(shaded.save(picture));
    const Result result = run(
        QStringList{"--rows", "2", "--cols", "3", "--out", m_out->path(), picture} + options);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, "tessarine-split: Done.\n");
    QStringList tiles;
    for (int n = 1; n <= 6; ++n)
        tiles << QStringLiteral("p_%1").arg(n, 4, 10, QLatin1Char('0')) + extension;
    QCOMPARE(outputFiles(), QStringList{"p.htm"} + tiles);
    QCOMPARE(
        readAll(m_out->filePath("p.htm")),
        tessarine::buildPage(
            QStringList(tiles).replaceInStrings(QRegularExpression("^"), m_out->path() + "/"), 3)
            .toUtf8());
    const QImage whole(picture);
    for (int n = 0; n < 6; ++n) {
        QImage tile = QImage(m_out->filePath(tiles[n])).convertToFormat(QImage::Format_RGB888);
        const QImage cell = cellOf(whole, 2, 3, n);
        QCOMPARE(tile.size(), cell.size());
        if (exact) {
            QCOMPARE(tile, cell);
        } else {
            const double measured = psnr(cell, tile);
            QVERIFY2(measured >= minimumPsnr && !std::isinf(measured),
                     qPrintable(QString::number(measured)));
        }
    }
}

// A --relative page still shows the whole picture once its folder has moved:
// every cell names, relative to the page, a tile that exists there, also
// when the picture's name holds characters a web address reads otherwise.
void TestCli::relativePagesTravel()
{
    QVERIFY(QDir(m_out->path()).mkdir("site"));
    const QString odd = image(QString::fromUtf8("Größe #2 50% a?b:c 'x'.png"), 90, 60);
    const QString plain = image("cat.png", 90, 60);
    const Result result = run({"--relative", "--format", "png", "--rows", "3", "--cols", "2",
                               "--out", m_out->filePath("site"), odd, plain});
    QCOMPARE(result.exitCode, 0);
    QVERIFY(QDir(m_out->path()).rename("site", "moved"));
    const QString moved = m_out->filePath("moved");

    QStringList names;
    for (int n = 1; n <= 6; ++n)
        names << QStringLiteral("cat_%1.png").arg(n, 4, 10, QLatin1Char('0'));
    QCOMPARE(readAll(moved + "/cat.htm"), tessarine::buildPage(names, 2).toUtf8());

    const QString oddBase = QString::fromUtf8("Größe #2 50% a?b:c 'x'");
    checkPageCells(moved + "/" + oddBase + ".htm", moved + "/" + oddBase, odd, QUrl::StrictMode);
}

// Every cell of a 3 x 2 page of PNG tiles, resolved as a browser resolves it
// against the page's address, names the tile tiles + "_000N.png" (nothing is
// read as a fragment or a query) holding that cell of the picture.
void TestCli::checkPageCells(const QString &pageFile, const QString &tiles, const QString &picture,
                             QUrl::ParsingMode mode)
{
    const QByteArray page = readAll(pageFile);
    QVERIFY(!page.isEmpty());
    const QUrl pageUrl = QUrl::fromLocalFile(pageFile);
    QRegularExpressionMatchIterator cells =
        QRegularExpression("<img src='([^']*)'/>").globalMatch(QString::fromUtf8(page));
    int n = 0;
    while (cells.hasNext()) {
        const QString reference = cells.next().captured(1);
        const QUrl tileUrl = pageUrl.resolved(QUrl(reference, mode));
        QVERIFY2(tileUrl.isValid() && tileUrl.fragment().isNull() && tileUrl.query().isNull(),
                 qPrintable(reference));
        const QString file = tileUrl.toLocalFile();
        QCOMPARE(file, tiles + QStringLiteral("_%1.png").arg(n + 1, 4, 10, QLatin1Char('0')));
        QCOMPARE(QImage(file).convertToFormat(QImage::Format_RGB888),
                 cellOf(QImage(picture), 3, 2, n));
        ++n;
    }
    QCOMPARE(n, 6);
}

// A page that names its tiles by full path shows the whole picture also when
// the folder or the picture's name holds "#", "?" or "%" (written %23, %3F,
// %25; a browser would read them as a fragment, a query and an escape). A
// page without them is the same bytes as ever.
void TestCli::fullPathPagesUnderOddNames()
{
    QVERIFY(QDir(m_out->path()).mkdir("Take #2"));
    const QString folder = m_out->filePath("Take #2");
    const QString what = image("what?.png", 90, 60);
    const QString percent = image("100%41 off.png", 90, 60);
    const QString plain = image("cat.png", 90, 60);
    const Result result = run(
        {"--format", "png", "--rows", "3", "--cols", "2", "--out", folder, what, percent, plain});
    QCOMPARE(result.exitCode, 0);
    checkPageCells(folder + "/what?.htm", folder + "/what?", what, QUrl::TolerantMode);
    checkPageCells(folder + "/100%41 off.htm", folder + "/100%41 off", percent, QUrl::TolerantMode);
    QVERIFY(readAll(folder + "/cat.htm").contains("Take %232/cat_0001.png"));

    const Result plainRun = run(
        {"--format", "png", "--rows", "3", "--cols", "2", "--out", m_out->path(), plain});
    QCOMPARE(plainRun.exitCode, 0);
    QStringList names;
    for (int n = 1; n <= 6; ++n)
        names << m_out->filePath(QStringLiteral("cat_%1.png").arg(n, 4, 10, QLatin1Char('0')));
    QCOMPARE(readAll(m_out->filePath("cat.htm")), tessarine::buildPage(names, 2).toUtf8());
}

// Two pictures of one base name: the later one fails (exit status 1) with a
// report naming both, at the save step of its first tile; the earlier one's
// page and tiles stay.
void TestCli::sameBaseNameExitsOne()
{
    QVERIFY(QDir(m_in->path()).mkdir("a") && QDir(m_in->path()).mkdir("b"));
    const QString first = image("a/IMG_0001.png");
    const QString second = image("b/IMG_0001.png", 30, 20);
    const Result result = run(
        {"--rows", "1", "--cols", "1", "--out", m_out->path(), first, second});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err,
             "tessarine-split: Application Error\nName already used: " + second
                 + " (its tiles and page IMG_0001.htm would replace those of " + first
                 + ", split earlier in this run); it was not split: rename one of the two files"
                   "\nin Quorvane2021/08/31.Form1.PushButton2_Click at line 144\n\n"
                   "Please email screenshot of this message to support@tessarine.example\n"
                   "tessarine-split: Done.\n");
    QCOMPARE(outputFiles(), (QStringList{"IMG_0001.htm", "IMG_0001_0001.bmp"}));
    QCOMPARE(QImage(m_out->filePath("IMG_0001_0001.bmp")).size(), QSize(60, 40));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
