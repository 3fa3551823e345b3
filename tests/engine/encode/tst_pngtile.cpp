// Tile names, the grid cutter and the two tile writers.

#include "tests/engine/fixtures.h"
#include "tests/support/psnr.h"
#include "tests/support/referencewriters.h"

#include "core/errortrap.h"
#include "engine/decode/pictureloader.h"
#include "engine/encode/pngtile.h"
#include "engine/encode/webptile.h"
#include "engine/split/grid.h"
#include "engine/split/tilenaming.h"

#include <spng.h>
#include <webp/mux.h>

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

using namespace tessarine;

class TestTiles : public QObject
{
    Q_OBJECT

private slots:
    void padWithZeros_data();
    void padWithZeros();
    void names();
    void cellsAreViewsInReadingOrder_data();
    void cellsAreViewsInReadingOrder();
    void cutterFailures();
    void bmpTilesEqualCells();
    void jpegTileIsJfifOfCellSize();
    void jpegQualityExtremes();
    void failedSavesKeepOldFile();
    void pngAndWebpTilesDecodeToCells_data();
    void pngAndWebpTilesDecodeToCells();
    void tilesCarryTheColourProfile();
    void pngAndWebpEncoderRefusals();
    void loadPicture();
    void pixelCapCheckedFromHeader();
};

void TestTiles::padWithZeros_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("1") << 1 << "0001";
    QTest::newRow("12") << 12 << "0012";
    QTest::newRow("9999") << 9999 << "9999";
    QTest::newRow("10000 whole") << 10000 << "10000";
}

void TestTiles::padWithZeros()
{
    QFETCH(int, number);
    QFETCH(QString, text);
    QCOMPARE(PadWithZeros(number, 4), text);
}

void TestTiles::names()
{
    const auto W = PathStyle::Windows;
    QCOMPARE(baseNameOfPath(R"(C:\a\cat.jpg)", W), "cat");
    QCOMPARE(baseNameOfPath(R"(C:\b\my.dog.gif)", W), "my");
    QCOMPARE(baseNameOfPath(R"(C:\p\holiday.2021.png)", W), "holiday");
    QCOMPARE(baseNameOfPath(R"(C:\p\.hidden.bmp)", W), "");
    QCOMPARE(baseNameOfPath("noext", W), "noext");
    QCOMPARE(baseNameOfPath("/p/cat.jpg"), "cat");
    QCOMPARE(tilePath(R"(C:\out)", "cat", 1, ".bmp", W), R"(C:\out\cat_0001.bmp)");
    QCOMPARE(tilePath(R"(C:\out\)", "cat", 6, ".jpg", W), R"(C:\out\\cat_0006.jpg)");
    QCOMPARE(tilePath("/out", "x", 10000, ".bmp"), "/out/x_10000.bmp");
    QCOMPARE(pagePath(R"(C:\out)", "my", W), R"(C:\out\my.htm)");
    QCOMPARE(pagePath("/out/", "", PathStyle::Posix), "/out//.htm");
}

void TestTiles::cellsAreViewsInReadingOrder_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::newRow("even 2x3") << QSize(90, 40) << 2 << 3;
    QTest::newRow("remainder 2x3") << QSize(101, 67) << 2 << 3;
    QTest::newRow("1x1") << QSize(7, 5) << 1 << 1;
    QTest::newRow("one pixel cells") << QSize(4, 3) << 3 << 4;
    QTest::newRow("3x1") << QSize(10, 11) << 3 << 1;
}

void TestTiles::cellsAreViewsInReadingOrder()
{
    QFETCH(QSize, size);
    QFETCH(int, rows);
    QFETCH(int, columns);
    const QImage source = fixtures::pattern(size.width(), size.height());
    TileCutter cutter;
    cutter.setRows(rows);
    cutter.setColumns(columns);
    cutter.setSourcePicture(source);
    const QSize cell(size.width() / columns, size.height() / rows);
    QCOMPARE(cutter.cellSize(), cell);
    for (int n = 0; n < rows * columns; ++n) {
        const QImage picture = cellPicture(cutter, n);
        QCOMPARE(picture.size(), cell);
        const QPoint origin((n % columns) * cell.width(), (n / columns) * cell.height());
        QCOMPARE(picture, source.copy(QRect(origin, cell)));
        // A view: its first pixel is the source's own memory.
        QCOMPARE(picture.constBits(), source.constScanLine(origin.y()) + 3 * origin.x());
    }
}

void TestTiles::cutterFailures()
{
    TileCutter cutter;
    cutter.setRows(2);
    cutter.setColumns(3);
    try {
        cellPicture(cutter, 0);
        QFAIL("a cell without a source picture");
    } catch (const Failure &failure) {
        QCOMPARE(failure.number(), ErrorNumber::InvalidProcedureCall);
    }
    cutter.setSourcePicture(fixtures::pattern(6, 4));
    for (int n : {-1, 6}) {
        try {
            cellPicture(cutter, n);
            QFAIL("a cell outside the grid");
        } catch (const Failure &failure) {
            QCOMPARE(failure.number(), ErrorNumber::SubscriptOutOfRange);
        }
    }
    // More columns than pixels: refused, and the old source is gone.
    cutter.setColumns(7);
    QVERIFY_THROWS_EXCEPTION(Failure, cutter.setSourcePicture(fixtures::pattern(6, 4)));
    QVERIFY(cutter.sourcePicture().isNull());
}

void TestTiles::bmpTilesEqualCells()
{
    QTemporaryDir dir;
    const QImage source = fixtures::pattern(31, 21); // 10 x 10 cells, a remainder on both sides
    TileCutter cutter;
    cutter.setRows(2);
    cutter.setColumns(3);
    cutter.setSourcePicture(source);
    for (int n = 0; n < 6; ++n) {
        const QString path = tilePath(dir.path(), "t", n + 1, ".bmp");
        SaveBMP(cellPicture(cutter, n), path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes.left(2), QByteArray("BM"));
        QCOMPARE(bytes.size(), 54 + 10 * 32); // rows of 30 bytes padded to 32
        const QImage tile(path);
        QCOMPARE(tile.size(), QSize(10, 10));
        const QPoint origin((n % 3) * 10, (n / 3) * 10);
        QCOMPARE(tile.convertToFormat(QImage::Format_RGB888), source.copy(QRect(origin, QSize(10, 10))));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 6); // no temporary file left
}

void TestTiles::jpegTileIsJfifOfCellSize()
{
    QTemporaryDir dir;
    TileCutter cutter;
    cutter.setRows(2);
    cutter.setColumns(3);
    cutter.setSourcePicture(fixtures::pattern(95, 41));
    const QString path = dir.filePath("t_0005.jpg");
    SaveJPG(cellPicture(cutter, 4), path, 80);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\xff\xd8\xff\xe0"));
    QCOMPARE(bytes.mid(6, 5), QByteArray("JFIF\0", 5));
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    QCOMPARE(reader.size(), QSize(31, 20));
    // Close to the cell's pixels.
    const QImage tile = reader.read().convertToFormat(QImage::Format_RGB888);
    const QImage cell = cellPicture(cutter, 4).copy();
    int worst = 0;
    for (int y = 0; y < cell.height(); ++y)
        for (int x = 0; x < cell.width(); ++x)
            worst = std::max(worst, std::abs(qGreen(tile.pixel(x, y)) - qGreen(cell.pixel(x, y))));
    QVERIFY2(worst < 24, qPrintable(QString::number(worst)));
}

void TestTiles::jpegQualityExtremes()
{
    QTemporaryDir dir;
    const QImage picture = fixtures::pattern(64, 64);
    qint64 sizes[3] = {};
    const int qualities[3] = {0, 100, 255};
    for (int i = 0; i < 3; ++i) {
        const QString path = dir.filePath(QStringLiteral("q%1.jpg").arg(qualities[i]));
        SaveJPG(picture, path, std::uint8_t(qualities[i]));
        sizes[i] = QFileInfo(path).size();
        QVERIFY(!QImage(path).isNull());
    }
    QVERIFY(sizes[0] < sizes[1]);
    QCOMPARE(sizes[2], sizes[1]); // above 100 counts as 100
}

void TestTiles::failedSavesKeepOldFile()
{
    QTemporaryDir dir;
    const QImage picture = fixtures::pattern(8, 8);
    const QString missing = dir.filePath("gone/t_0001.jpg");
    try {
        SaveJPG(picture, missing, 80);
        QFAIL("saved into a missing folder");
    } catch (const Failure &failure) {
        QCOMPARE(failure.number(), ErrorNumber::InvalidProcedureCall);
        QCOMPARE(failure.description(), QStringLiteral("Cannot save the image. GDI+ Error:7"));
    }
    try {
        SaveJPG(QImage(), dir.filePath("t.jpg"), 80);
        QFAIL("saved an empty picture");
    } catch (const Failure &failure) {
        QCOMPARE(failure.description(), QStringLiteral("Cannot save the image. GDI+ Error:2"));
    }
    try {
        SaveBMP(picture, dir.filePath("gone/t_0001.bmp"));
        QFAIL("saved into a missing folder");
    } catch (const Failure &failure) {
        QCOMPARE(failure.number(), ErrorNumber::PathNotFound);
    }
    // Saving over a file replaces it whole.
    const QString path = dir.filePath("t_0001.bmp");
    SaveBMP(fixtures::pattern(40, 40), path);
    SaveBMP(picture, path);
    QCOMPARE(QFileInfo(path).size(), 54 + 8 * 24);
}

namespace {

// Feeds the cell at `cell` of source to an encoder in batches of 7 rows,
// read in place (the source's own row stride), as the pipeline does.
template<typename Encoder>
bool encodeCell(Encoder &encoder, const QImage &source, const QRect &cell)
{
    for (int y = 0; y < cell.height(); y += 7) {
        const int count = std::min(7, cell.height() - y);
        if (!encoder.addRows(source.constScanLine(cell.y() + y) + 3 * cell.x(),
                             source.bytesPerLine(), count))
            return false;
    }
    return encoder.finish();
}

QByteArray encodePng(const QImage &source, const QRect &cell, const QByteArray &profile = {})
{
    PngCellEncoder encoder;
    const bool rgb = source.format() == QImage::Format_RGB888;
    if (!encoder.begin(cell.width(), cell.height(), rgb, profile)
        || !encodeCell(encoder, source, cell))
        return {};
    return encoder.bytes();
}

QByteArray encodeWebp(const QImage &source, const QRect &cell, int quality,
                      const QByteArray &profile = {})
{
    WebpCellEncoder encoder;
    const bool rgb = source.format() == QImage::Format_RGB888;
    if (!encoder.begin(cell.width(), cell.height(), std::uint8_t(quality), rgb, profile)
        || !encodeCell(encoder, source, cell))
        return {};
    return encoder.bytes();
}

// A photograph's kind of content: smooth shading with a few hard edges.
QImage shaded(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                           qRgb(2 * x, (x / 16 + y / 16) % 3 == 0 ? 160 : 100 + y, 255 - 2 * y));
    return image;
}

} // namespace

// The cells are read in place from a larger picture, a few rows at a time, in
// either channel order; lossless tiles decode to exactly the cell's pixels,
// lossy WebP to them within the loss of its quality.
void TestTiles::pngAndWebpTilesDecodeToCells_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("quality");
    QTest::addColumn<bool>("rgb");
    // Infinity: exact. Lossy: about what a JPEG tile at that quality keeps
    // (40 dB at 80 on this picture).
    QTest::addColumn<double>("minimumPsnr");
    const double exact = std::numeric_limits<double>::infinity();
    QTest::newRow("png blue first") << QByteArray("png") << 80 << false << exact;
    QTest::newRow("png red first") << QByteArray("png") << 80 << true << exact;
    QTest::newRow("webp 100") << QByteArray("webp") << 100 << false << exact;
    QTest::newRow("webp 255 red first") << QByteArray("webp") << 255 << true << exact;
    QTest::newRow("webp 80") << QByteArray("webp") << 80 << false << 35.0;
    QTest::newRow("webp 80 red first") << QByteArray("webp") << 80 << true << 35.0;
    QTest::newRow("webp 0") << QByteArray("webp") << 0 << false << 25.0;
}

void TestTiles::pngAndWebpTilesDecodeToCells()
{
    QFETCH(QByteArray, format);
    QFETCH(int, quality);
    QFETCH(bool, rgb);
    QFETCH(double, minimumPsnr);
    const bool exact = std::isinf(minimumPsnr);
    // Every pixel different for the lossless rows; shading for the lossy ones.
    const QImage picture = exact ? fixtures::pattern(101, 67) : shaded(101, 67);
    const QImage source = rgb ? picture : picture.convertToFormat(QImage::Format_BGR888);
    const QRect cell(33, 22, 33, 45); // an inner cell with an odd size
    const QByteArray bytes = format == "png" ? encodePng(source, cell)
                                             : encodeWebp(source, cell, quality);
    QVERIFY(!bytes.isEmpty());
    QBuffer buffer;
    buffer.setData(bytes);
    QCOMPARE(QImageReader(&buffer).format(), format);
    const QImage tile =
        QImage::fromData(bytes, format.constData()).convertToFormat(QImage::Format_RGB888);
    const QImage expected = picture.copy(cell);
    QCOMPARE(tile.size(), cell.size());
    if (exact) {
        QCOMPARE(tile, expected);
    } else {
        const double measured = psnr(expected, tile);
        QVERIFY2(measured >= minimumPsnr && !std::isinf(measured),
                 qPrintable(QString::number(measured)));
        QCOMPARE(bytes.mid(12, 4), QByteArray("VP8 ")); // lossy, the simple format
    }
}

// A given colour profile lands in PNG (iCCP) and WebP (ICCP, extended
// format) tiles byte for byte, and readers take it as the tile's colour space;
// without one the tiles have none.
void TestTiles::tilesCarryTheColourProfile()
{
    const QByteArray profile = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    QVERIFY(profile.size() > 100);
    const QImage source = fixtures::pattern(20, 10);
    const QRect cell(0, 0, 20, 10);

    const auto pngProfile = [](const QByteArray &png) {
        spng_ctx *ctx = spng_ctx_new(0);
        spng_set_png_buffer(ctx, png.constData(), std::size_t(png.size()));
        spng_iccp iccp = {};
        QByteArray found;
        if (spng_get_iccp(ctx, &iccp) == 0)
            found = QByteArray(iccp.profile, qsizetype(iccp.profile_len));
        spng_ctx_free(ctx);
        return found;
    };
    const auto webpProfile = [](const QByteArray &webp) {
        const WebPData data = {reinterpret_cast<const uint8_t *>(webp.constData()),
                               std::size_t(webp.size())};
        WebPMux *mux = WebPMuxCreate(&data, 0);
        WebPData chunk = {nullptr, 0};
        QByteArray found;
        if (mux && WebPMuxGetChunk(mux, "ICCP", &chunk) == WEBP_MUX_OK)
            found = QByteArray(reinterpret_cast<const char *>(chunk.bytes), qsizetype(chunk.size));
        WebPMuxDelete(mux);
        return found;
    };

    const QByteArray png = encodePng(source, cell, profile);
    QCOMPARE(pngProfile(png), profile);
    QCOMPARE(QImage::fromData(png).colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    QImage decoded = QImage::fromData(png).convertToFormat(QImage::Format_RGB888);
    decoded.setColorSpace(QColorSpace());
    QCOMPARE(decoded, source); // the pixels as they were
    for (const int quality : {80, 100}) {
        const QByteArray webp = encodeWebp(source, cell, quality, profile);
        QCOMPARE(webp.mid(12, 4), QByteArray("VP8X"));
        QCOMPARE(webpProfile(webp), profile);
        QCOMPARE(QImage::fromData(webp).colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    }

    QVERIFY(pngProfile(encodePng(source, cell)).isEmpty());
    QVERIFY(!encodePng(source, cell).contains("iCCP"));
    QVERIFY(webpProfile(encodeWebp(source, cell, 80)).isEmpty());
    QCOMPARE(encodeWebp(source, cell, 100).mid(12, 4), QByteArray("VP8L"));
}

// What the encoders refuse: empty cells, WebP beyond its 16383 pixels, rows
// past the cell's height, and a cell finished before its last row.
void TestTiles::pngAndWebpEncoderRefusals()
{
    const QImage rows = fixtures::pattern(8, 8);
    PngCellEncoder png;
    WebpCellEncoder webp;
    QVERIFY(!png.begin(0, 5, true, {}));
    QVERIFY(!webp.begin(5, 0, 80, true, {}));
    QVERIFY(!webp.begin(16384, 1, 80, true, {}));
    QVERIFY(webp.begin(16383, 1, 80, true, {}));

    QVERIFY(png.begin(8, 4, true, {}));
    QVERIFY(!png.addRows(rows.constBits(), rows.bytesPerLine(), 5));
    QVERIFY(png.begin(8, 4, true, {}));
    QVERIFY(png.addRows(rows.constBits(), rows.bytesPerLine(), 3));
    QVERIFY(!png.finish());
    QVERIFY(webp.begin(8, 4, 100, true, {}));
    QVERIFY(!webp.addRows(rows.constBits(), rows.bytesPerLine(), 5));
    QVERIFY(webp.begin(8, 4, 100, true, {}));
    QVERIFY(webp.addRows(rows.constBits(), rows.bytesPerLine(), 3));
    QVERIFY(!webp.finish());
    // Reused after a refusal, each gives a whole tile.
    QVERIFY(png.begin(8, 4, true, {}));
    QVERIFY(png.addRows(rows.constBits(), rows.bytesPerLine(), 4));
    QVERIFY(png.finish());
    QCOMPARE(QImage::fromData(png.bytes()).convertToFormat(QImage::Format_RGB888),
             rows.copy(0, 0, 8, 4));
}

void TestTiles::loadPicture()
{
    QTemporaryDir dir;
    const QImage source = fixtures::pattern(33, 17);
    for (const char *format : {"png", "bmp"}) {
        const QString path = dir.filePath(QStringLiteral("p.") + QLatin1String(format));
        QVERIFY(fixtures::save(source, path, format));
        const QImage loaded = tessarine::loadPicture(path).picture;
        QCOMPARE(loaded.format(), QImage::Format_RGB888);
        QCOMPARE(loaded, source);
    }
    // GIF (Qt reads it but cannot write it): the shipped sample.
    const QString gif = qEnvironmentVariable("TESSARINE_SOURCE_DIR") + "/Samples/palette-board.gif";
    QCOMPARE(tessarine::loadPicture(gif).picture.size(), QSize(480, 360));
    // JPEG goes through libjpeg-turbo, whatever the file is called.
    const QString jpeg = dir.filePath("photo.png");
    SaveJPG(source, jpeg, 95);
    QCOMPARE(tessarine::loadPicture(jpeg).picture.size(), source.size());

    // Transparent pixels are laid over white.
    QImage clear(4, 4, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    QVERIFY(clear.save(dir.filePath("clear.png")));
    QCOMPARE(tessarine::loadPicture(dir.filePath("clear.png")).picture.pixel(1, 1), qRgb(255, 255, 255));

    const auto failsWith = [](const QString &path, int number) {
        try {
            tessarine::loadPicture(path);
        } catch (const Failure &failure) {
            return failure.number() == number && failure.description().contains(path);
        }
        return false;
    };
    QVERIFY(failsWith(dir.filePath("missing.png"), ErrorNumber::FileNotFound));
    QFile text(dir.filePath("notes.png"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    QVERIFY(failsWith(text.fileName(), ErrorNumber::InvalidPicture));
    // A truncated JPEG header.
    QFile cut(dir.filePath("cut.jpg"));
    QVERIFY(cut.open(QIODevice::WriteOnly));
    cut.write("\xff\xd8\xff\xe0\x00\x10JFIF");
    cut.close();
    QVERIFY(failsWith(cut.fileName(), ErrorNumber::InvalidPicture));
}

namespace {

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= uchar(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBE(QByteArray &bytes, qsizetype at, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = char((value >> (8 * (size - 1 - i))) & 0xff);
}

} // namespace

// Pictures whose headers claim more than the cap fail before any pixel memory
// is taken (the files themselves are tiny).
void TestTiles::pixelCapCheckedFromHeader()
{
    QTemporaryDir dir;
    QByteArray png;
    {
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(fixtures::pattern(16, 16).save(&buffer, "PNG"));
    }
    QCOMPARE(png.mid(12, 4), QByteArray("IHDR"));
    putBE(png, 16, 30000, 4);
    putBE(png, 20, 20000, 4);
    putBE(png, 29, crc32(png.mid(12, 17)), 4);

    int status = 0;
    QByteArray jpeg = encodeJPG(fixtures::pattern(16, 16), 80, status);
    const qsizetype sof = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    QVERIFY(sof > 0);
    putBE(jpeg, sof + 5, 30000, 2); // height
    putBE(jpeg, sof + 7, 30000, 2); // width

    const QList<QPair<QString, QByteArray>> files = {{"huge.png", png}, {"huge.jpg", jpeg}};
    for (const auto &[name, bytes] : files) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        try {
            tessarine::loadPicture(file.fileName());
            QFAIL("a picture above the cap was loaded");
        } catch (const Failure &failure) {
            QCOMPARE(failure.number(), ErrorNumber::InvalidPicture);
            QVERIFY2(failure.description().contains("megapixels"), qPrintable(failure.description()));
        }
    }
}

QTEST_GUILESS_MAIN(TestTiles)
#include "tst_tiles.moc"
