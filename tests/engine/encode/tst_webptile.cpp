// The WebP cell encoder: cells read in place from a larger picture, a few rows
// at a time, in either channel order; lossless tiles decode to exactly the
// cell's pixels, lossy ones to them within the loss of their quality; a
// colour profile lands in the tile; what it refuses.

#include "tests/support/cellrows.h"
#include "tests/support/fixtures.h"
#include "tests/support/psnr.h"

#include "engine/encode/webptile.h"

#include <webp/mux.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QTest>

using namespace tessarine;

class TestWebpTile : public QObject
{
    Q_OBJECT

private slots:
    void tileDecodesToCell_data();
    void tileDecodesToCell();
    void tileCarriesTheColourProfile();
    void encoderRefusals();
};

namespace {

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

void TestWebpTile::tileDecodesToCell_data()
{
    QTest::addColumn<int>("quality");
    QTest::addColumn<bool>("rgb");
    // Infinity: exact. Lossy: about what a JPEG tile at that quality keeps
    // (40 dB at 80 on this picture).
    QTest::addColumn<double>("minimumPsnr");
    const double exact = std::numeric_limits<double>::infinity();
    QTest::newRow("webp 100") << 100 << false << exact;
    QTest::newRow("webp 255 red first") << 255 << true << exact;
    QTest::newRow("webp 80") << 80 << false << 35.0;
    QTest::newRow("webp 80 red first") << 80 << true << 35.0;
    QTest::newRow("webp 0") << 0 << false << 25.0;
}

void TestWebpTile::tileDecodesToCell()
{
    QFETCH(int, quality);
    QFETCH(bool, rgb);
    QFETCH(double, minimumPsnr);
    const bool exact = std::isinf(minimumPsnr);
    // Every pixel different for the lossless rows; shading for the lossy ones.
    const QImage picture = exact ? fixtures::pattern(101, 67) : shaded(101, 67);
    const QImage source = rgb ? picture : picture.convertToFormat(QImage::Format_BGR888);
    const QRect cell(33, 22, 33, 45); // an inner cell with an odd size
    const QByteArray bytes = encodeWebp(source, cell, quality);
    QVERIFY(!bytes.isEmpty());
    QBuffer buffer;
    buffer.setData(bytes);
    QCOMPARE(QImageReader(&buffer).format(), QByteArray("webp"));
    const QImage tile = QImage::fromData(bytes, "webp").convertToFormat(QImage::Format_RGB888);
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

// A given colour profile lands in the tile (ICCP, extended format) byte for
// byte, and readers take it as the tile's colour space; without one the tile
// has none.
void TestWebpTile::tileCarriesTheColourProfile()
{
    const QByteArray profile = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    QVERIFY(profile.size() > 100);
    const QImage source = fixtures::pattern(20, 10);
    const QRect cell(0, 0, 20, 10);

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

    for (const int quality : {80, 100}) {
        const QByteArray webp = encodeWebp(source, cell, quality, profile);
        QCOMPARE(webp.mid(12, 4), QByteArray("VP8X"));
        QCOMPARE(webpProfile(webp), profile);
        QCOMPARE(QImage::fromData(webp).colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    }

    QVERIFY(webpProfile(encodeWebp(source, cell, 80)).isEmpty());
    QCOMPARE(encodeWebp(source, cell, 100).mid(12, 4), QByteArray("VP8L"));
}

// What the encoder refuses: an empty cell, a side beyond WebP's 16383
// pixels, rows past the cell's height, and a cell finished before its last
// row.
void TestWebpTile::encoderRefusals()
{
    const QImage rows = fixtures::pattern(8, 8);
    WebpCellEncoder webp;
    QVERIFY(!webp.begin(5, 0, 80, true, {}));
    QVERIFY(!webp.begin(16384, 1, 80, true, {}));
    QVERIFY(webp.begin(16383, 1, 80, true, {}));

    QVERIFY(webp.begin(8, 4, 100, true, {}));
    QVERIFY(!webp.addRows(rows.constBits(), rows.bytesPerLine(), 5));
    QVERIFY(webp.begin(8, 4, 100, true, {}));
    QVERIFY(webp.addRows(rows.constBits(), rows.bytesPerLine(), 3));
    QVERIFY(!webp.finish());
}

QTEST_GUILESS_MAIN(TestWebpTile)
#include "tst_webptile.moc"
