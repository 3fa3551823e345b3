// The picture sources: every format with a decoder of its own gives the
// pixels its file holds (or white where the file leaves them uncovered), the
// same whether the picture is cut as it is decoded or loaded whole, and the
// same tiles whatever was split before it.

#include "tests/support/fixtures.h"
#include "tests/support/recordinghost.h"

#include "engine/decode/picturecheck.h"
#include "engine/decode/pictureloader.h"
#include "engine/decode/picturesource.h"
#include "engine/split/splitrun.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>

using namespace tessarine;
using fixtures::filesIn;
using fixtures::grain;
using fixtures::jpegWithSampling;
using fixtures::pngChunk;
using fixtures::readFile;
using fixtures::writeFile;

namespace {

// ---- PNG files made by hand, so every colour type and depth can be had.

// samples: the rows, each sample `depth` bits wide (8 or 16), unfiltered.
QByteArray png(int width, int height, int depth, int colourType, const std::vector<int> &samples,
               const QByteArray &extra = {})
{
    QByteArray header(13, '\0');
    qToBigEndian(quint32(width), header.data());
    qToBigEndian(quint32(height), header.data() + 4);
    header[8] = char(depth);
    header[9] = char(colourType);
    QByteArray raw;
    const std::size_t perRow = samples.size() / std::size_t(height);
    for (int y = 0; y < height; ++y) {
        raw += '\0'; // no filter
        for (std::size_t i = 0; i < perRow; ++i) {
            const int value = samples[std::size_t(y) * perRow + i];
            if (depth == 16)
                raw += char(value >> 8);
            raw += char(value & 0xff);
        }
    }
    const QByteArray zlib = qCompress(raw).mid(4); // Qt puts the length first
    QByteArray file = QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + extra;
    for (qsizetype at = 0; at < zlib.size(); at += 1024) // in pieces, as encoders write it
        file += pngChunk("IDAT", zlib.mid(at, 1024));
    return file + pngChunk("IEND", {});
}

QByteArray be16(int value)
{
    QByteArray bytes(2, '\0');
    qToBigEndian(quint16(value), bytes.data());
    return bytes;
}

// A colour over white, as the sources lay it, from 16-bit values.
int overWhite16(qint64 colour, qint64 alpha)
{
    const qint64 mixed = (colour * alpha + 65535 * (65535 - alpha) + 32767) / 65535;
    return int((mixed * 255 + 32767) / 65535);
}

// A BMP with a 40-byte header; masks (3 or 4) follow it for bit fields,
// then the palette (blue, green, red, 0 per entry), then the pixel bytes.
QByteArray bmp(int width, int height, int bits, int compression, const QList<quint32> &masks,
               const QByteArray &palette, const QByteArray &pixels)
{
    QByteArray extra;
    for (const quint32 mask : masks) {
        QByteArray word(4, '\0');
        qToLittleEndian(mask, word.data());
        extra += word;
    }
    const int offset = 14 + 40 + int(extra.size() + palette.size());
    QByteArray file(54, '\0');
    file[0] = 'B';
    file[1] = 'M';
    qToLittleEndian(quint32(offset + pixels.size()), file.data() + 2);
    qToLittleEndian(quint32(offset), file.data() + 10);
    qToLittleEndian(quint32(40), file.data() + 14);
    qToLittleEndian(qint32(width), file.data() + 18);
    qToLittleEndian(qint32(height), file.data() + 22);
    qToLittleEndian(quint16(1), file.data() + 26);
    qToLittleEndian(quint16(bits), file.data() + 28);
    qToLittleEndian(quint32(compression), file.data() + 30);
    qToLittleEndian(quint32(palette.size() / 4), file.data() + 46);
    return file + extra + palette + pixels;
}

QByteArray le(const QList<quint32> &values, int bytes)
{
    QByteArray out;
    for (const quint32 value : values)
        for (int i = 0; i < bytes; ++i)
            out += char((value >> (8 * i)) & 0xff);
    return out;
}

// An OS/2 1.x BMP (a 12-byte header, 3-byte palette entries) of 2 x 1
// pixels at 8 bits whose pixel data begins at byte 777, inside its 768-byte
// palette, as some writers place it. Every byte from 26 on is byte * 7; the
// two pixels are colours 255 and 253, past the start of the pixels.
QByteArray os2PixelsInsidePalette()
{
    QByteArray file(14 + 12 + 768, '\0');
    file[0] = 'B';
    file[1] = 'M';
    qToLittleEndian(quint32(file.size()), file.data() + 2);
    qToLittleEndian(quint32(777), file.data() + 10);
    qToLittleEndian(quint32(12), file.data() + 14);
    qToLittleEndian(quint16(2), file.data() + 18); // width
    qToLittleEndian(quint16(1), file.data() + 20); // height
    qToLittleEndian(quint16(1), file.data() + 22); // planes
    qToLittleEndian(quint16(8), file.data() + 24); // bits per pixel
    for (int i = 26; i < file.size(); ++i)
        file[i] = char(i * 7);
    file[777] = char(255);
    file[778] = char(253);
    return file;
}

} // namespace

class TestPictureSource : public QObject
{
    Q_OBJECT

private slots:
    void jpegAnySampling_data();
    void jpegAnySampling();
    void jpegWarningsThatCostNoPixel();
    void pngSamples_data();
    void pngSamples();
    void pngCutShort();
    void gifFirstFrameOnItsScreen();
    void bmpPixels_data();
    void bmpPixels();
    void bmpRunDamage_data();
    void bmpRunDamage();
    void sameTilesWhereverInTheList();

private:
    QTemporaryDir m_dir;
};

void TestPictureSource::jpegAnySampling_data()
{
    QTest::addColumn<QList<int>>("factors"); // h, v per component
    QTest::newRow("4x2") << QList<int>{4, 2, 1, 1, 1, 1};
    QTest::newRow("3x1") << QList<int>{3, 1, 1, 1, 1, 1};
    QTest::newRow("1x4") << QList<int>{1, 4, 1, 1, 1, 1};
    QTest::newRow("1x1,2x2,1x1") << QList<int>{1, 1, 2, 2, 1, 1};
    QTest::newRow("cmyk") << QList<int>{1, 1, 1, 1, 1, 1, 1, 1};
}

// Legal sampling layouts TurboJPEG cannot name, and CMYK: the same pixels
// as Qt's own JPEG reader gives, on the streamed and the loaded way alike.
void TestPictureSource::jpegAnySampling()
{
    QFETCH(QList<int>, factors);
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i + 1 < factors.size(); i += 2)
        pairs.emplace_back(factors[i], factors[i + 1]);
    const QString path = m_dir.filePath(QStringLiteral("sampling.jpg"));
    QVERIFY(writeFile(path, jpegWithSampling(grain(83, 61, 3), pairs)));

    const auto [loaded, damage, iccProfile] = loadPicture(path);
    QVERIFY(damage.isEmpty());
    QImageReader reader(path, "jpeg");
    reader.setAutoTransform(false);
    QCOMPARE(loaded, reader.read().convertToFormat(QImage::Format_RGB888));

    const std::unique_ptr<PictureSource> source = openPictureSource(path);
    QVERIFY(source);
    std::vector<uchar> row(83 * 3);
    for (int y = 0; y < 61; ++y) {
        QVERIFY(source->readRows(row.data(), 83 * 3, 1));
        const uchar *expected = loaded.constScanLine(y);
        for (int x = 0; x < 83; ++x)
            QVERIFY(row[std::size_t(3 * x)] == expected[3 * x + 2]
                    && row[std::size_t(3 * x + 2)] == expected[3 * x]);
    }
}

// Bytes between two markers cost no pixel: no damage, at any place in the
// list (first: streamed; later: loaded ahead), and the very tiles of the
// clean file. A file cut short still counts as damaged.
void TestPictureSource::jpegWarningsThatCostNoPixel()
{
    const QString clean = m_dir.filePath(QStringLiteral("clean.jpg"));
    QVERIFY(grain(120, 90, 5).save(clean, "JPG", 85));
    QByteArray padded = readFile(clean);
    const qsizetype table = padded.indexOf(QByteArray("\xff\xdb", 2));
    QVERIFY(table > 0);
    padded.insert(table, QByteArray("\x00\x01\x02\x03\x04", 5));
    const QString extra = m_dir.filePath(QStringLiteral("extra.jpg"));
    QVERIFY(writeFile(extra, padded));
    const QString cut = m_dir.filePath(QStringLiteral("cut.jpg"));
    QVERIFY(writeFile(cut, readFile(clean).left(readFile(clean).size() * 2 / 3)));

    const LoadedPicture withExtra = loadPicture(extra);
    QCOMPARE(withExtra.picture, loadPicture(clean).picture);
    QVERIFY(withExtra.damage.isEmpty());
    QVERIFY(!loadPicture(cut).damage.isEmpty());

    QTemporaryDir first, later, reference;
    for (const auto &[list, folder] : {std::pair{QStringList{extra}, first.path()},
                                       std::pair{QStringList{clean, extra}, later.path()},
                                       std::pair{QStringList{clean}, reference.path()}}) {
        RecordingHost host;
        host.images = list;
        host.folder = folder;
        const SplitOutcome outcome = runSplit(host);
        QCOMPARE(outcome.failures, 0);
    }
    for (int tile = 1; tile <= 6; ++tile) {
        const QString name = QStringLiteral("/%1_%2.bmp")
                                 .arg(QStringLiteral("extra"))
                                 .arg(tile, 4, 10, QLatin1Char('0'));
        const QByteArray expected = readFile(
            reference.path() + QStringLiteral("/clean_%1.bmp").arg(tile, 4, 10, QLatin1Char('0')));
        QCOMPARE(readFile(first.path() + name), expected);
        QCOMPARE(readFile(later.path() + name), expected);
    }
}

void TestPictureSource::pngSamples_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<int>>("expected"); // red, green, blue per pixel
    // Two pixels each: one opaque (or not the tRNS colour), one see-through.
    QTest::newRow("rgba 8") << png(2, 1, 8, 6, {10, 20, 30, 255, 200, 100, 0, 64})
                            << QList<int>{10,
                                          20,
                                          30,
                                          (200 * 64 + 255 * 191 + 127) / 255,
                                          (100 * 64 + 255 * 191 + 127) / 255,
                                          (255 * 191 + 127) / 255};
    QTest::newRow("rgb 16") << png(2, 1, 16, 2, {0xffff, 0x8080, 0x7f80, 0x0101, 0x00ff, 0xfe7f})
                            << QList<int>{255, 128, 127, 1, 1, 254};
    QTest::newRow("rgba 16") << png(2, 1, 16, 6,
                                    {0x1234, 0x5678, 0x9abc, 0xffff, 0xffff, 0, 0x8000, 0x4000})
                             << QList<int>{0x12,
                                           0x56,
                                           0x9a,
                                           overWhite16(0xffff, 0x4000),
                                           overWhite16(0, 0x4000),
                                           overWhite16(0x8000, 0x4000)};
    QTest::newRow("grey alpha 16")
        << png(2, 1, 16, 4, {0x4000, 0xffff, 0x4000, 0}) << QList<int>{64, 64, 64, 255, 255, 255};
    // A transparent colour: the second pixel has it, the first one nearly.
    QTest::newRow("rgb 16 tRNS") << png(
        2, 1, 16, 2, {0x1000, 0x2000, 0x3001, 0x1000, 0x2000, 0x3000},
        pngChunk("tRNS", be16(0x1000) + be16(0x2000) + be16(0x3000)))
                                 << QList<int>{16, 32, 48, 255, 255, 255};
    QTest::newRow("rgb 8 tRNS") << png(2, 1, 8, 2, {1, 2, 3, 4, 5, 6},
                                       pngChunk("tRNS", be16(4) + be16(5) + be16(6)))
                                << QList<int>{1, 2, 3, 255, 255, 255};
    QTest::newRow("palette tRNS") << png(2, 1, 8, 3, {0, 1},
                                         pngChunk("PLTE", QByteArray("\x10\x20\x30\x40\x50\x60", 6))
                                             + pngChunk("tRNS", QByteArray("\xff\x00", 2)))
                                  << QList<int>{16, 32, 48, 255, 255, 255};
    // More text chunks than libspng keeps by default (1000).
    QByteArray texts;
    for (int i = 0; i < 1500; ++i)
        texts += pngChunk("tEXt", QByteArray("Comment\0", 8) + QByteArray::number(i));
    QTest::newRow("1500 text chunks")
        << png(2, 1, 8, 2, {1, 2, 3, 4, 5, 6}, texts) << QList<int>{1, 2, 3, 4, 5, 6};
}

void TestPictureSource::pngSamples()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<int>, expected);
    const QString path = m_dir.filePath(QStringLiteral("sample.png"));
    QVERIFY(writeFile(path, file));
    const auto [picture, damage, iccProfile] = loadPicture(path);
    QVERIFY(damage.isEmpty());
    QCOMPARE(picture.size(), QSize(2, 1));
    QList<int> got;
    for (int i = 0; i < 6; ++i)
        got << picture.constScanLine(0)[i];
    QCOMPARE(got, expected);
}

// A PNG whose data breaks off: the rows it holds, then white, and the
// damage is named. One that breaks off before its first row is refused.
void TestPictureSource::pngCutShort()
{
    std::vector<int> samples;
    const QImage picture = grain(64, 64, 11);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64 * 3; ++x)
            samples.push_back(picture.constScanLine(y)[x]);
    const QByteArray whole = png(64, 64, 8, 2, samples);
    const QString path = m_dir.filePath(QStringLiteral("short.png"));
    QVERIFY(writeFile(path, whole.left(whole.size() / 2)));
    const auto [loaded, damage, iccProfile] = loadPicture(path);
    QVERIFY(!damage.isEmpty());
    QCOMPARE(loaded.copy(0, 0, 64, 4), picture.copy(0, 0, 64, 4));
    const uchar *last = loaded.constScanLine(63);
    for (int x = 0; x < 64 * 3; ++x)
        QCOMPARE(int(last[x]), 255);

    QVERIFY(writeFile(path, whole.left(whole.indexOf("IDAT") + 6)));
    QVERIFY_THROWS_EXCEPTION(Failure, loadPicture(path));
}

// The first frame on a logical screen larger than it: the screen around it
// and its transparent pixels are white; a later frame is not shown.
void TestPictureSource::gifFirstFrameOnItsScreen()
{
    const QString path = m_dir.filePath(QStringLiteral("frames.gif"));
    int error = 0;
    GifFileType *gif = EGifOpenFileName(QFile::encodeName(path).constData(), false, &error);
    QVERIFY(gif);
    const GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 128, 0}, {1, 2, 3}};
    ColorMapObject *map = GifMakeMapObject(4, colours);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, 6, 5, 2, 3, map);
    const GifByteType control[4] = {1, 0, 0, 2}; // colour 2 is transparent
    for (int frame = 0; frame < 2; ++frame) {
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
        EGifPutImageDesc(gif, 2, 1, 3, 3, false, nullptr);
        for (int y = 0; y < 3; ++y) {
            GifPixelType line[3] = {GifPixelType(frame == 0 ? 1 : 3), 2,
                                    GifPixelType(y == 1 ? 3 : 0)};
            EGifPutLine(gif, line, 3);
        }
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);

    const auto [picture, damage, iccProfile] = loadPicture(path);
    QVERIFY(damage.isEmpty());
    QCOMPARE(picture.size(), QSize(6, 5));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            QRgb expected = qRgb(255, 255, 255);
            if (x >= 2 && x < 5 && y >= 1 && y < 4) {
                if (x == 2)
                    expected = qRgb(255, 0, 0);
                else if (x == 4)
                    expected = y == 2 ? qRgb(1, 2, 3) : qRgb(0, 0, 0);
            }
            QCOMPARE(picture.pixel(x, y), expected);
        }
}

void TestPictureSource::bmpPixels_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<int>>("expected"); // red, green, blue per pixel, top row first
    // 5-5-5 without masks: the largest value is 255, not 248.
    QTest::newRow("16-bit 5-5-5") << bmp(2, 1, 16, 0, {}, {}, le({0x7fff, 0x0421}, 2)) << 2
                                  << QList<int>{255, 255, 255, 8, 8, 8};
    // 10-bit fields and a 2-bit alpha: scaled exactly; see-through is white.
    QTest::newRow("10-10-10-2 fields") << bmp(2, 1, 32, 6, {0x3ff00000, 0xffc00, 0x3ff, 0xc0000000},
                                              {}, le({0xfff00000u | (512u << 10), 0x3ff00000}, 4))
                                       << 2 << QList<int>{255, 128, 0, 255, 255, 255};
    // A 1-bit alpha of 1 is opaque.
    QTest::newRow("1-bit alpha") << bmp(2, 1, 16, 6, {0x7c00, 0x3e0, 0x1f, 0x8000}, {},
                                        le({0xfc00, 0x001f}, 2))
                                 << 2 << QList<int>{255, 0, 0, 255, 255, 255};
    // Run-length codes that skip pixels: those are white. The bottom row
    // first: a red pixel, two skipped, a red pixel; then four black ones.
    QTest::newRow("RLE8 skip") << bmp(
        4, 2, 8, 1, {}, QByteArray("\0\0\0\0\0\0\xff\0", 8),
        QByteArray("\x01\x01\x00\x02\x02\x00\x01\x01\x00\x00\x04\x00\x00\x01", 14))
                               << 4
                               << QList<int>{0,   0, 0, 0,   0,   0,   0,   0,   0,   0,   0, 0,
                                             255, 0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0};
    // The whole 256-entry palette counts (ImageMagick shows the same):
    // colour 255 is bytes 791 to 793 (blue, green, red), colour 253 785 to 787.
    QTest::newRow("OS/2 pixels inside the palette")
        << os2PixelsInsidePalette() << 2 << QList<int>{175, 168, 161, 133, 126, 119};
    // A row's last run reaching past the right edge (as ImageMagick writes
    // 8-bit BMPs) is cut there: no pixel is lost, no damage.
    QTest::newRow("RLE8 run past the edge")
        << bmp(3, 2, 8, 1, {}, QByteArray("\0\0\0\0\0\0\xff\0", 8),
               QByteArray("\x04\x01\x00\x00\x03\x00\x00\x01", 8))
        << 3 << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
    // Bottom row: three pixels as they are (red, black, red); a move past the
    // edge and one row up, a run there that is cut away; the next row: a
    // run of black and red. The middle row is white.
    QTest::newRow("RLE4 moves and pixels as they are")
        << bmp(4, 3, 4, 2, {}, QByteArray("\0\0\0\0\0\0\xff\0", 8),
               QByteArray("\x00\x03\x10\x10\x00\x02\x01\x01\x02\x10\x00\x00\x02\x01"
                          "\x00\x01",
                          16))
        << 4 << QList<int>{0,   0,   0,   255, 0,   0,   255, 255, 255, 255, 255, 255,
                           255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                           255, 0,   0,   0,   0,   0,   255, 0,   0,   255, 255, 255};
}

// Damage in run-length codes that costs pixels is still told.
void TestPictureSource::bmpRunDamage_data()
{
    QTest::addColumn<QByteArray>("codes");
    QTest::addColumn<QString>("damage");
    QTest::newRow("codes break off")
        << QByteArray("\x04\x01\x00\x00", 4) << QString::fromLatin1(Damage::BmpRows);
    QTest::newRow("colour past the palette")
        << QByteArray("\x02\x05\x00\x00\x00\x01", 6)
        << QStringLiteral("its pixels name colours its palette does not hold");
    QTest::newRow("whole") << QByteArray("\x00\x00\x00\x01", 4) << QString();
}

void TestPictureSource::bmpRunDamage()
{
    QFETCH(QByteArray, codes);
    QFETCH(QString, damage);
    const QString path = m_dir.filePath(QStringLiteral("runs.bmp"));
    QVERIFY(writeFile(path, bmp(4, 2, 8, 1, {}, QByteArray("\0\0\0\0\0\0\xff\0", 8), codes)));
    const LoadedPicture loaded = loadPicture(path);
    QCOMPARE(loaded.picture.size(), QSize(4, 2));
    QCOMPARE(loaded.damage, damage);
}

void TestPictureSource::bmpPixels()
{
    QFETCH(QByteArray, file);
    QFETCH(int, width);
    QFETCH(QList<int>, expected);
    const QString path = m_dir.filePath(QStringLiteral("sample.bmp"));
    QVERIFY(writeFile(path, file));
    const auto [picture, damage, iccProfile] = loadPicture(path);
    QVERIFY(damage.isEmpty());
    QCOMPARE(picture.width(), width);
    QList<int> got;
    for (int y = 0; y < picture.height(); ++y)
        for (int i = 0; i < width * 3; ++i)
            got << picture.constScanLine(y)[i];
    QCOMPARE(got, expected);
}

// Each picture's tiles, split alone (decoded as it is cut) and after two
// others (loaded ahead while they are cut), are the same bytes. A picture
// is split again after pictures that leave other pixels in memory.
void TestPictureSource::sameTilesWhereverInTheList()
{
    QTemporaryDir in;
    std::vector<int> samples;
    const QImage picture = grain(90, 60, 2);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 90; ++x) {
            for (int c = 0; c < 3; ++c)
                samples.push_back(picture.constScanLine(y)[3 * x + c] * 257);
            samples.push_back((x * 1000 + y * 700) & 0xffff);
        }
    QStringList pictures;
    pictures << in.filePath(QStringLiteral("wide.png"));
    QVERIFY(writeFile(pictures.last(), png(90, 60, 16, 6, samples)));
    pictures << in.filePath(QStringLiteral("photo.jpg"));
    QVERIFY(
        writeFile(pictures.last(), jpegWithSampling(grain(90, 60, 4), {{2, 2}, {1, 1}, {1, 1}})));
    pictures << in.filePath(QStringLiteral("plain.bmp"));
    QVERIFY(grain(90, 60, 6).save(pictures.last()));
    pictures << in.filePath(QStringLiteral("noise.gif"));
    {
        int error = 0;
        GifFileType *gif = EGifOpenFileName(QFile::encodeName(pictures.last()).constData(), false,
                                            &error);
        QVERIFY(gif);
        std::vector<GifColorType> colours(256);
        for (int i = 0; i < 256; ++i)
            colours[std::size_t(i)] = {GifByteType(i), GifByteType(255 - i), GifByteType(i * 7)};
        ColorMapObject *map = GifMakeMapObject(256, colours.data());
        EGifPutScreenDesc(gif, 90, 60, 8, 0, map);
        EGifPutImageDesc(gif, 10, 5, 70, 50, true, nullptr);
        std::vector<GifPixelType> line(70);
        for (int y = 0; y < 50; ++y) {
            for (int x = 0; x < 70; ++x)
                line[std::size_t(x)] = GifPixelType((x * 31 + y * 17) & 0xff);
            EGifPutLine(gif, line.data(), 70);
        }
        EGifCloseFile(gif, &error);
        GifFreeMapObject(map);
    }
    const auto split = [&](const QStringList &list, const QString &folder) {
        RecordingHost host;
        host.images = list;
        host.folder = folder;
        host.rows = QStringLiteral("2");
        host.columns = QStringLiteral("3");
        QCOMPARE(runSplit(host).failures, 0);
    };
    for (int i = 0; i < pictures.size(); ++i) {
        QTemporaryDir alone, after;
        split({pictures[i]}, alone.path());
        QStringList list = pictures;
        list.move(i, list.size() - 1); // the others first
        split(list, after.path());
        const QString base = QFileInfo(pictures[i]).completeBaseName();
        const QStringList names = filesIn(alone.path());
        QCOMPARE(names.size(), 7);
        for (const QString &name : names) {
            if (name.endsWith(QLatin1String(".htm")))
                continue;
            QVERIFY(name.startsWith(base));
            if (readFile(alone.filePath(name)) != readFile(after.filePath(name)))
                QFAIL(qPrintable(name + QStringLiteral(" differs")));
        }
    }
}

QTEST_GUILESS_MAIN(TestPictureSource)
#include "tst_picturesource.moc"
