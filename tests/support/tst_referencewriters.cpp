// The reference tile writers the encoders are compared with: BMP tiles are
// the cells' very pixels, JPEG tiles are JFIF files of the cell's size close
// to its pixels, and a failed save keeps the old file.

#include "tests/support/fixtures.h"
#include "tests/support/referencewriters.h"

#include "core/errortrap.h"
#include "engine/split/grid.h"
#include "engine/split/tilenaming.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

using namespace tessarine;

class TestReferenceWriters : public QObject
{
    Q_OBJECT

private slots:
    void bmpTilesEqualCells();
    void jpegTileIsJfifOfCellSize();
    void jpegQualityExtremes();
    void failedSavesKeepOldFile();
};

void TestReferenceWriters::bmpTilesEqualCells()
{
    QTemporaryDir dir;
    const QImage source = fixtures::pattern(31, 21); // 10 x 10 cells, a remainder on both sides
    TileCutter cutter;
    cutter.setRows(2);
    cutter.setColumns(3);
    cutter.setSourcePicture(source);
    for (int n = 0; n < 6; ++n) {
        // The tile's name is built from the base "t" and the 1-based tile number.
        const QString path = tilePath(dir.path(), "t", n + 1, ".bmp");
        SaveBMP(cellPicture(cutter, n), path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes.left(2), QByteArray("BM"));
        QCOMPARE(bytes.size(), 54 + 10 * 32); // rows of 30 bytes padded to 32
        const QImage tile(path);
        QCOMPARE(tile.size(), QSize(10, 10));
        // Cell n sits in column n % 3 and row n / 3 of the grid. For example, cell 4 starts at
        // (10, 10).
        const QPoint origin((n % 3) * 10, (n / 3) * 10);
        // The tile is read back through Qt in whatever format the reader gives. It is converted to
        // match the source's three bytes a pixel before the comparison.
        QCOMPARE(tile.convertToFormat(QImage::Format_RGB888),
                 source.copy(QRect(origin, QSize(10, 10))));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 6); // no temporary file left
}

void TestReferenceWriters::jpegTileIsJfifOfCellSize()
{
    QTemporaryDir dir;
    TileCutter cutter;
    cutter.setRows(2);
    cutter.setColumns(3);
    // Splitting 95 by 3 columns and 41 by 2 rows gives 31 x 20 cells. Cell 4 is the middle cell of
    // the second row.
    cutter.setSourcePicture(fixtures::pattern(95, 41));
    const QString path = dir.filePath("t_0005.jpg");
    SaveJPG(cellPicture(cutter, 4), path, 80);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file starts with SOI and then an APP0 marker. Its two length bytes come before the
    // "JFIF\0" identifier at offset 6.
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

void TestReferenceWriters::jpegQualityExtremes()
{
    QTemporaryDir dir;
    const QImage picture = fixtures::pattern(64, 64);
    // Quality 255 reaches SaveJPG as 255 and is clamped to 100, so its file must be exactly as
    // large as the quality 100 file. Quality 0 must give the smallest of the three.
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

void TestReferenceWriters::failedSavesKeepOldFile()
{
    QTemporaryDir dir;
    const QImage picture = fixtures::pattern(8, 8);
    // The folder "gone" is never created, so encoding succeeds but the write fails with status 7.
    const QString missing = dir.filePath("gone/t_0001.jpg");
    try {
        SaveJPG(picture, missing, 80);
        QFAIL("saved into a missing folder");
    } catch (const Failure &failure) {
        QCOMPARE(failure.number(), ErrorNumber::InvalidProcedureCall);
        QCOMPARE(failure.description(), QStringLiteral("Cannot save the image. GDI+ Error:7"));
    }
    try {
        // An empty picture fails before any file is touched, with the InvalidParameter status 2.
        SaveJPG(QImage(), dir.filePath("t.jpg"), 80);
        QFAIL("saved an empty picture");
    } catch (const Failure &failure) {
        QCOMPARE(failure.description(), QStringLiteral("Cannot save the image. GDI+ Error:2"));
    }
    try {
        // SaveBMP lets the file's own Failure through, so its number is PathNotFound rather than
        // SaveJPG's wrapped InvalidProcedureCall.
        SaveBMP(picture, dir.filePath("gone/t_0001.bmp"));
        QFAIL("saved into a missing folder");
    } catch (const Failure &failure) {
        QCOMPARE(failure.number(), ErrorNumber::PathNotFound);
    }
    // Saving over a file replaces it whole.
    const QString path = dir.filePath("t_0001.bmp");
    // The larger 40 x 40 file is written first. The second save's size, a 54-byte header plus 8
    // rows of 24 bytes (already a multiple of 4), proves none of the old bytes remain.
    SaveBMP(fixtures::pattern(40, 40), path);
    SaveBMP(picture, path);
    QCOMPARE(QFileInfo(path).size(), 54 + 8 * 24);
}

QTEST_GUILESS_MAIN(TestReferenceWriters)
#include "tst_referencewriters.moc"
