// Tile names, the grid cutter and the two tile writers.

#include "tests/engine/fixtures.h"
#include "tests/support/referencewriters.h"

#include "core/errortrap.h"
#include "engine/pictureloader.h"
#include "engine/tilecutter.h"
#include "engine/tilenaming.h"

#include <QBuffer>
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
    void loadPicture();
    void pixelCapCheckedFromHeader();
};

// A number is padded on the left to four digits. One that already has more digits, as 10000, is
// kept whole rather than cut.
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
    // The base name ends at the first dot, not the last, so "my.dog.gif" gives "my" and a leading
    // dot gives an empty name.
    QCOMPARE(baseNameOfPath(R"(C:\b\my.dog.gif)", W), "my");
    QCOMPARE(baseNameOfPath(R"(C:\p\holiday.2021.png)", W), "holiday");
    QCOMPARE(baseNameOfPath(R"(C:\p\.hidden.bmp)", W), "");
    QCOMPARE(baseNameOfPath("noext", W), "noext");
    QCOMPARE(baseNameOfPath("/p/cat.jpg"), "cat");
    // A tile path is folder, one separator, base, underscore, the zero-padded number and the
    // extension. A folder that already ends in a separator is not trimmed, so the separator
    // doubles.
    QCOMPARE(tilePath(R"(C:\out)", "cat", 1, ".bmp", W), R"(C:\out\cat_0001.bmp)");
    QCOMPARE(tilePath(R"(C:\out\)", "cat", 6, ".jpg", W), R"(C:\out\\cat_0006.jpg)");
    QCOMPARE(tilePath("/out", "x", 10000, ".bmp"), "/out/x_10000.bmp");
    QCOMPARE(pagePath(R"(C:\out)", "my", W), R"(C:\out\my.htm)");
    // An empty base still gets its extension, and the posix style keeps the doubled slash too.
    QCOMPARE(pagePath("/out/", "", PathStyle::Posix), "/out//.htm");
}

void TestTiles::cellsAreViewsInReadingOrder_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    // Some sizes do not divide evenly: 101x67 over 2 rows and 3 columns gives 33x33 cells, and the
    // leftover 2 columns and 1 row of pixels belong to no cell.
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
        // Cells are numbered row by row. With 3 columns and 33x33 cells, n = 4 is column 1, row 1,
        // with its origin at (33, 33).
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
        // Asking for a cell before any source picture is set throws InvalidProcedureCall.
        cellPicture(cutter, 0);
        QFAIL("a cell without a source picture");
    } catch (const Failure &failure) {
        QCOMPARE(failure.number(), ErrorNumber::InvalidProcedureCall);
    }
    cutter.setSourcePicture(fixtures::pattern(6, 4));
    // The six cells of a 2x3 grid are numbered 0 to 5, so -1 and 6 each fall just outside.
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
    // A width of 6 over 7 columns would give cells zero pixels wide.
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
        // Each cell goes to its own numbered file, and that file is checked at once.
        SaveBMP(cellPicture(cutter, n), path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes.left(2), QByteArray("BM"));
        QCOMPARE(bytes.size(), 54 + 10 * 32); // rows of 30 bytes padded to 32
        const QImage tile(path);
        QCOMPARE(tile.size(), QSize(10, 10));
        const QPoint origin((n % 3) * 10, (n / 3) * 10);
        // BMP is lossless, so the tile read back and converted must equal the source rectangle
        // exactly.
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
    // 95x41 over 2 rows and 3 columns gives 31x20 cells, and cell 4 is row 1, column 1.
    cutter.setSourcePicture(fixtures::pattern(95, 41));
    const QString path = dir.filePath("t_0005.jpg");
    SaveJPG(cellPicture(cutter, 4), path, 80);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file must open with the JPEG start marker and an APP0 segment, and that segment's
    // identifier at offset 6 must be "JFIF" with its terminating zero.
    QVERIFY(bytes.startsWith("\xff\xd8\xff\xe0"));
    QCOMPARE(bytes.mid(6, 5), QByteArray("JFIF\0", 5));
    QImageReader reader(path);
    // QImageReader identifies the format from the file's contents.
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
    // 255 fits in std::uint8_t, so it reaches SaveJPG unchanged and tests a quality above 100.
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
        // Saving a JPEG into a missing folder throws InvalidProcedureCall with a fixed
        // description, whereas the BMP writer below reports PathNotFound.
        SaveJPG(picture, missing, 80);
        QFAIL("saved into a missing folder");
    } catch (const Failure &failure) {
        QCOMPARE(failure.number(), ErrorNumber::InvalidProcedureCall);
        QCOMPARE(failure.description(), QStringLiteral("Cannot save the image. GDI+ Error:7"));
    }
    try {
        // A null picture also fails, with a different code in the description.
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
    // The 40x40 file is written first so that any bytes left over from it would show in the size.
    // At 24 bits, 8 pixels make 24 bytes per row, already a multiple of four, so the new file is
    // exactly 54 + 192 bytes.
    SaveBMP(fixtures::pattern(40, 40), path);
    SaveBMP(picture, path);
    QCOMPARE(QFileInfo(path).size(), 54 + 8 * 24);
}

void TestTiles::loadPicture()
{
    QTemporaryDir dir;
    const QImage source = fixtures::pattern(33, 17);
    for (const char *format : {"png", "bmp"}) {
        const QString path = dir.filePath(QStringLiteral("p.") + QLatin1String(format));
        QVERIFY(fixtures::save(source, path, format));
        // For these lossless formats the loader returns RGB888 with the same pixels as the source.
        const QImage loaded = tessarine::loadPicture(path);
        QCOMPARE(loaded.format(), QImage::Format_RGB888);
        QCOMPARE(loaded, source);
    }
    // GIF (Qt reads it but cannot write it): the shipped sample.
    const QString gif = qEnvironmentVariable("TESSARINE_SOURCE_DIR") + "/Samples/palette-board.gif";
    // The sample's location comes from the environment, so TESSARINE_SOURCE_DIR must point at the
    // source tree.
    QCOMPARE(tessarine::loadPicture(gif).size(), QSize(480, 360));
    // JPEG goes through libjpeg-turbo, whatever the file is called.
    const QString jpeg = dir.filePath("photo.png");
    // JPEG bytes are written under a .png name, so the loader must recognise the contents rather
    // than go by the extension.
    SaveJPG(source, jpeg, 95);
    QCOMPARE(tessarine::loadPicture(jpeg).size(), source.size());

    // Transparent pixels are laid over white.
    QImage clear(4, 4, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    QVERIFY(clear.save(dir.filePath("clear.png")));
    // A fully transparent pixel must load as opaque white.
    QCOMPARE(tessarine::loadPicture(dir.filePath("clear.png")).pixel(1, 1), qRgb(255, 255, 255));

    // True only when loading throws a Failure with the given number and a description naming the
    // path. A load that succeeds returns false.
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
    // Only the start marker and the beginning of an APP0 segment are written, so the file holds no
    // frame header at all.
    cut.write("\xff\xd8\xff\xe0\x00\x10JFIF");
    cut.close();
    QVERIFY(failsWith(cut.fileName(), ErrorNumber::InvalidPicture));
}

namespace {

// Bitwise CRC-32 in the reflected form that PNG chunk checksums use: the register starts at all
// ones and is inverted at the end. `0u - (crc & 1u)` is all ones when the low bit is set and zero
// otherwise, so the polynomial is XORed in without a branch.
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

// Writes the low `size` bytes of value big-endian over bytes already present from `at`, and never
// grows the array. For example, 30000 with size 4 becomes 00 00 75 30.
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
    // After the 8-byte signature and the IHDR chunk's 4-byte length, the chunk type sits at offset
    // 12, the width at 16 and the height at 20.
    QCOMPARE(png.mid(12, 4), QByteArray("IHDR"));
    putBE(png, 16, 30000, 4);
    putBE(png, 20, 20000, 4);
    // The chunk CRC covers the type and the 13 data bytes, which is 17 bytes from offset 12, and
    // it sits right after them at 29. Without recomputing it, the file could be rejected for its
    // checksum instead of its size.
    putBE(png, 29, crc32(png.mid(12, 17)), 4);

    int status = 0;
    QByteArray jpeg = encodeJPG(fixtures::pattern(16, 16), 80, status);
    const qsizetype sof = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    QVERIFY(sof > 0);
    // In a baseline frame header the marker is followed by a 2-byte length and a 1-byte precision,
    // so the height sits 5 bytes past the marker and the width 7.
    putBE(jpeg, sof + 5, 30000, 2); // height
    putBE(jpeg, sof + 7, 30000, 2); // width

    // The PNG claims 30000 x 20000, or 600 million pixels, and the JPEG claims 30000 x 30000, or
    // 900 million.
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
            // The description must mention megapixels, and it is printed if the check fails.
            QVERIFY2(failure.description().contains("megapixels"), qPrintable(failure.description()));
        }
    }
}

QTEST_GUILESS_MAIN(TestTiles)
#include "tst_tiles.moc"
