// Telling a damaged BMP or GIF from a whole one by its own structure: files
// built byte by byte, so each case shows one way a file can end early or go
// wrong, and the shipped GIF for a real encoder's codes.

#include "engine/decode/picturecheck.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTest>

#include <vector>

using namespace tessarine;

namespace {

void appendLE(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// A BMP with a 40-byte header and a two-colour palette around the given
// pixel data (plain rows, or 8-bit runs when rle8).
QByteArray bmp(int width, int height, int bits, bool rle8, const QByteArray &pixels)
{
    const quint32 offset = 14 + 40 + 2 * 4;
    QByteArray out("BM");
    appendLE(out, offset + quint32(pixels.size()), 4);
    appendLE(out, 0, 4);
    appendLE(out, offset, 4);
    appendLE(out, 40, 4);
    appendLE(out, quint32(width), 4);
    appendLE(out, quint32(height), 4);
    appendLE(out, 1, 2);
    appendLE(out, quint32(bits), 2);
    appendLE(out, rle8 ? 1 : 0, 4);
    appendLE(out, quint32(pixels.size()), 4);
    appendLE(out, 2835, 4);
    appendLE(out, 2835, 4);
    appendLE(out, 2, 4); // colours used
    appendLE(out, 0, 4);
    out.append(QByteArray::fromHex("00000000ffffff00"));
    return out + pixels;
}

// The same with the 12-byte header of the oldest BMP files.
QByteArray oldBmp(int width, int height, const QByteArray &pixels)
{
    QByteArray out("BM");
    appendLE(out, 26 + quint32(pixels.size()), 4);
    appendLE(out, 0, 4);
    appendLE(out, 26, 4);
    appendLE(out, 12, 4);
    appendLE(out, quint32(width), 2);
    appendLE(out, quint32(height), 2);
    appendLE(out, 1, 2);
    appendLE(out, 24, 2);
    return out + pixels;
}

// A 2 x 2 GIF of four colours whose picture data is the given 3-bit codes
// (clear is 4, end 5; entries from 6), in one sub-block.
QByteArray gif(std::initializer_list<quint32> codes, bool closed = true)
{
    QByteArray out("GIF89a");
    appendLE(out, 2, 2);
    appendLE(out, 2, 2);
    out.append(char(0x81)).append('\0').append('\0');
    out.append(QByteArray::fromHex("000000555555aaaaaaffffff"));
    out.append(QByteArray::fromHex("21f904 00000000 00")); // an extension first
    out.append(char(0x2c));
    appendLE(out, 0, 4);
    appendLE(out, 2, 2);
    appendLE(out, 2, 2);
    out.append('\0');
    out.append(char(2)); // minimum code size
    QByteArray data;
    quint32 buffer = 0;
    int held = 0;
    for (quint32 code : codes) {
        buffer |= code << held;
        held += 3;
        while (held >= 8) {
            data.append(char(buffer & 0xff));
            buffer >>= 8;
            held -= 8;
        }
    }
    if (held > 0)
        data.append(char(buffer & 0xff));
    out.append(char(data.size())).append(data);
    if (closed)
        out.append('\0').append(char(0x3b));
    return out;
}

QByteArray qtEncoded(const char *format)
{
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

QByteArray shippedGif()
{
    QFile file(qEnvironmentVariable("TESSARINE_SOURCE_DIR")
               + QStringLiteral("/Samples/palette-board.gif"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The check over exactly these bytes (a copy of their size, so that the
// sanitizer build sees any read past the end).
QString damageOf(const QByteArray &bytes)
{
    const std::vector<unsigned char> exact(bytes.cbegin(), bytes.cend());
    return pictureFileDamage(exact.data(), exact.size());
}

} // namespace

class TestPictureCheck : public QObject
{
    Q_OBJECT

private slots:
    void damage_data();
    void damage();
};

void TestPictureCheck::damage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    const QString whole;
    const QString bmpRows = QStringLiteral("the file ends before its last row of pixels");
    const QString gifEnds = QStringLiteral("the file ends before its last pixel");
    const QString gifShort = QStringLiteral("its picture data ends before its last pixel");
    const QString gifCorrupt = QStringLiteral("its picture data is corrupt");

    const QByteArray plain = qtEncoded("bmp");
    QTest::newRow("bmp from Qt") << plain << whole;
    QTest::newRow("bmp from Qt, one byte short") << plain.chopped(1) << bmpRows;
    QTest::newRow("bmp from Qt, header only") << plain.left(54) << bmpRows;
    // 3 pixels of 24 bits: 9 bytes a row, padded to 12.
    const QByteArray rows = QByteArray(24, 'x');
    QTest::newRow("old header") << oldBmp(3, 2, rows.left(24)) << whole;
    QTest::newRow("old header, cut in the padding") << oldBmp(3, 2, rows.left(22)) << bmpRows;
    QTest::newRow("1-bit rows") << bmp(33, 2, 1, false, QByteArray(16, '\0')) << whole;
    QTest::newRow("1-bit rows, one row") << bmp(33, 2, 1, false, QByteArray(8, '\0')) << bmpRows;

    // 8-bit runs: "count value" pairs; 00 00 ends a row, 00 01 the picture,
    // 00 02 dx dy moves, 00 n starts n pixels as they are, padded to a word.
    const QByteArray runRow = QByteArray::fromHex("0201");
    const QByteArray literalRow = QByteArray::fromHex("0003000100"
                                                      "00"); // padded
    QTest::newRow("runs") << bmp(3, 2, 8, true,
                                 runRow + QByteArray::fromHex("0100 0000") + literalRow
                                     + QByteArray::fromHex("0001"))
                          << whole;
    QTest::newRow("runs, last row ended, no end marker")
        << bmp(3, 2, 8, true, QByteArray::fromHex("0301 0000 0300 0000")) << whole;
    QTest::newRow("runs, cut in a literal")
        << bmp(3, 2, 8, true, QByteArray::fromHex("0301 0000 000300")) << bmpRows;
    QTest::newRow("runs, cut after the first row")
        << bmp(3, 2, 8, true, QByteArray::fromHex("0301 0000")) << bmpRows;
    QTest::newRow("runs, moved past the last row")
        << bmp(3, 4, 8, true, QByteArray::fromHex("0301 0002 0005")) << whole;

    QTest::newRow("gif") << gif({4, 0, 1, 4, 2, 3, 5}) << whole;
    // Code 6 is the entry being made: the previous pixel twice.
    QTest::newRow("gif, a code one past the table") << gif({4, 1, 6, 2, 5}) << whole;
    QTest::newRow("gif, no end marker") << gif({4, 0, 1, 4, 2, 3}, false) << whole;
    QTest::newRow("gif, codes end early") << gif({4, 0, 1, 5}) << gifShort;
    QTest::newRow("gif, data ends early") << gif({4, 0, 1, 4}) << gifShort;
    QTest::newRow("gif, file ends in the data") << gif({4, 0, 1, 4, 2, 3, 5}).chopped(4) << gifEnds;
    QTest::newRow("gif, code beyond the table") << gif({4, 0, 7, 5}) << gifCorrupt;
    QTest::newRow("gif, table code after a clear") << gif({4, 6, 1, 5}) << gifCorrupt;
    QTest::newRow("gif, file ends in the extension") << gif({4, 0}).left(30) << whole;

    const QByteArray shipped = shippedGif();
    QVERIFY(!shipped.isEmpty());
    QTest::newRow("shipped gif") << shipped << whole;
    QTest::newRow("shipped gif, 60% of it") << shipped.left(shipped.size() * 6 / 10) << gifEnds;

    QTest::newRow("png") << qtEncoded("png") << whole;
    QTest::newRow("nothing") << QByteArray() << whole;
    QTest::newRow("BM alone") << QByteArray("BM") << whole;
}

void TestPictureCheck::damage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(damageOf(bytes), expected);
}

QTEST_GUILESS_MAIN(TestPictureCheck)
#include "tst_picturecheck.moc"
