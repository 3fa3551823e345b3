// The PNG cell encoder: cells read in place from a larger picture, a few rows
// at a time, in either channel order, decode to exactly the cell's pixels; a
// colour profile lands in the tile; what it refuses.

#include "tests/support/cellrows.h"
#include "tests/support/fixtures.h"

#include "engine/encode/pngtile.h"

#include <spng.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QTest>

using namespace tessarine;

class TestPngTile : public QObject
{
    Q_OBJECT

private slots:
    void tileDecodesToCell_data();
    void tileDecodesToCell();
    void tileCarriesTheColourProfile();
    void encoderRefusals();
};

namespace {

QByteArray encodePng(const QImage &source, const QRect &cell, const QByteArray &profile = {})
{
    PngCellEncoder encoder;
    const bool rgb = source.format() == QImage::Format_RGB888;
    if (!encoder.begin(cell.width(), cell.height(), rgb, profile)
        || !encodeCell(encoder, source, cell))
        return {};
    return encoder.bytes();
}

} // namespace

void TestPngTile::tileDecodesToCell_data()
{
    QTest::addColumn<bool>("rgb");
    QTest::newRow("png blue first") << false;
    QTest::newRow("png red first") << true;
}

void TestPngTile::tileDecodesToCell()
{
    QFETCH(bool, rgb);
    // Every pixel different.
    const QImage picture = fixtures::pattern(101, 67);
    const QImage source = rgb ? picture : picture.convertToFormat(QImage::Format_BGR888);
    const QRect cell(33, 22, 33, 45); // an inner cell with an odd size
    const QByteArray bytes = encodePng(source, cell);
    QVERIFY(!bytes.isEmpty());
    QBuffer buffer;
    buffer.setData(bytes);
    QCOMPARE(QImageReader(&buffer).format(), QByteArray("png"));
    const QImage tile = QImage::fromData(bytes, "png").convertToFormat(QImage::Format_RGB888);
    QCOMPARE(tile.size(), cell.size());
    QCOMPARE(tile, picture.copy(cell));
}

// A given colour profile lands in the tile's iCCP chunk byte for byte, and
// readers take it as the tile's colour space; without one the tile has none.
void TestPngTile::tileCarriesTheColourProfile()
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

    const QByteArray png = encodePng(source, cell, profile);
    QCOMPARE(pngProfile(png), profile);
    QCOMPARE(QImage::fromData(png).colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    QImage decoded = QImage::fromData(png).convertToFormat(QImage::Format_RGB888);
    decoded.setColorSpace(QColorSpace());
    QCOMPARE(decoded, source); // the pixels as they were

    QVERIFY(pngProfile(encodePng(source, cell)).isEmpty());
    QVERIFY(!encodePng(source, cell).contains("iCCP"));
}

// What the encoder refuses: an empty cell, rows past the cell's height, and a
// cell finished before its last row; reused after a refusal, it gives a whole
// tile.
void TestPngTile::encoderRefusals()
{
    const QImage rows = fixtures::pattern(8, 8);
    PngCellEncoder png;
    QVERIFY(!png.begin(0, 5, true, {}));

    QVERIFY(png.begin(8, 4, true, {}));
    QVERIFY(!png.addRows(rows.constBits(), rows.bytesPerLine(), 5));
    QVERIFY(png.begin(8, 4, true, {}));
    QVERIFY(png.addRows(rows.constBits(), rows.bytesPerLine(), 3));
    QVERIFY(!png.finish());
    QVERIFY(png.begin(8, 4, true, {}));
    QVERIFY(png.addRows(rows.constBits(), rows.bytesPerLine(), 4));
    QVERIFY(png.finish());
    QCOMPARE(QImage::fromData(png.bytes()).convertToFormat(QImage::Format_RGB888),
             rows.copy(0, 0, 8, 4));
}

QTEST_GUILESS_MAIN(TestPngTile)
#include "tst_pngtile.moc"
