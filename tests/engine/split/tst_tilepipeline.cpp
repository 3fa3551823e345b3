// The fast way of cutting: JPEGs decoded a few rows at a time, tiles encoded
// on worker threads. Whatever the number of workers, it must give the very
// files the plain way gives (whole picture loaded, tiles saved one by one),
// and the window breathes while it works.

#include "tests/support/fixtures.h"
#include "tests/support/recordinghost.h"
#include "tests/support/referencewriters.h"

#include "core/tilefile.h"
#include "engine/decode/jpegsource.h"
#include "engine/decode/pictureloader.h"
#include "engine/decode/picturesource.h"
#include "engine/split/grid.h"
#include "engine/split/htmlpage.h"
#include "engine/split/tilenaming.h"
#include "engine/split/tilepipeline.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <turbojpeg.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

using namespace tessarine;
using fixtures::filesIn;
using fixtures::grain;
using fixtures::readFile;
using fixtures::writeFile;

namespace {

// A picture where every pixel differs from its neighbours and a shifted or
// swapped tile shows: gradients, hard-edged blocks and a seeded grain.
QImage testPicture(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB888);
    quint32 state = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int grain = int(state & 15) - 8;
            const bool block = ((x / 13) + (y / 11)) % 3 == 0;
            row[3 * x] = uchar(std::clamp((block ? 200 : x * 255 / width) + grain, 0, 255));
            row[3 * x + 1] = uchar(std::clamp((block ? 40 : y * 255 / height) + grain, 0, 255));
            row[3 * x + 2] = uchar(std::clamp(((x + y) * 128 / (width + height)) - grain, 0, 255));
        }
    }
    return image;
}

QByteArray jpegOf(const QImage &rgb, int subsampling, int flags, int quality = 90)
{
    tjhandle handle = tjInitCompress();
    unsigned char *data = nullptr;
    unsigned long size = 0;
    QImage source = rgb;
    int format = TJPF_RGB;
    if (subsampling == TJSAMP_GRAY) {
        source = rgb.convertToFormat(QImage::Format_Grayscale8);
        format = TJPF_GRAY;
    }
    const int result = tjCompress2(handle, source.constBits(), source.width(),
                                   int(source.bytesPerLine()), source.height(), format, &data,
                                   &size, subsampling, quality, flags);
    QByteArray bytes = result == 0 ? QByteArray(reinterpret_cast<char *>(data), qsizetype(size))
                                   : QByteArray();
    tjFree(data);
    tjDestroy(handle);
    return bytes;
}

struct Outcome
{
    int tile;
    QString description; // empty when the tile was saved
};

// The plain way: the whole picture, then every tile with the tile writers.
std::vector<Outcome> plainSplit(const QString &picture, int rows, int columns, bool bmp,
                                int quality, const QString &folder)
{
    TileCutter cutter;
    cutter.setRows(rows);
    cutter.setColumns(columns);
    cutter.setSourcePicture(loadPicture(picture).picture);
    std::vector<Outcome> outcomes;
    for (int tile = 0; tile < rows * columns; ++tile) {
        const QString path = folder + QStringLiteral("/t_%1").arg(tile + 1, 4, 10, QLatin1Char('0'))
            + (bmp ? QStringLiteral(".bmp") : QStringLiteral(".jpg"));
        try {
            if (bmp)
                SaveBMP(cellPicture(cutter, tile), path);
            else
                SaveJPG(cellPicture(cutter, tile), path, std::uint8_t(quality));
            outcomes.push_back({tile, {}});
        } catch (const Failure &failure) {
            outcomes.push_back({tile, failure.description()});
        }
    }
    return outcomes;
}

// The fast way, streaming from the file when it is a JPEG it takes.
std::vector<Outcome> fastSplit(const QString &picture, int rows, int columns, bool bmp, int quality,
                               const QString &folder, int workers, bool *streamed = nullptr,
                               int *rowsDone = nullptr)
{
    TilePipeline pipeline(workers);
    std::vector<Outcome> outcomes;
    const auto plan = [&](int tile) {
        TileOrder order;
        order.format = bmp ? TileFormat::Bmp : TileFormat::Jpeg;
        order.quality = std::uint8_t(quality);
        order.path = folder + QStringLiteral("/t_%1").arg(tile + 1, 4, 10, QLatin1Char('0'))
            + (bmp ? QStringLiteral(".bmp") : QStringLiteral(".jpg"));
        return order;
    };
    const auto done = [&](int tile, const std::optional<Failure> &failure) {
        outcomes.push_back({tile, failure ? failure->description() : QString()});
    };
    int betweenRows = 0;
    JpegBandReader reader;
    if (reader.open(picture)) {
        if (streamed)
            *streamed = true;
        QString error;
        pipeline.run(
            reader, rows, columns, plan, done, [&] { ++betweenRows; }, &error);
    } else {
        if (streamed)
            *streamed = false;
        const QImage image = loadPicture(picture).picture;
        pipeline.run(image, rows, columns, plan, done, [&] { ++betweenRows; });
    }
    if (rowsDone)
        *rowsDone = betweenRows;
    return outcomes;
}

// A turned picture whose decoding fails after `good` rows, as a file whose
// data breaks off in a way the decoder cannot read past.
class FailingSource : public PictureSource
{
public:
    FailingSource(int width, int height, int orientation, int good)
        : m_width(width)
        , m_height(height)
        , m_orientation(orientation)
        , m_good(good)
    {
    }
    int width() const override { return m_width; }
    int height() const override { return m_height; }
    bool readRows(unsigned char *dest, std::ptrdiff_t stride, int count) override
    {
        if (m_next + count > m_good)
            return false;
        for (int i = 0; i < count; ++i)
            std::memset(dest + i * stride, (m_next + i) & 0xff, std::size_t(m_width) * 3);
        m_next += count;
        return true;
    }
    QString errorText() const override { return QStringLiteral("broken data"); }
    void finish() override { ++finished; }
    QString damageText() const override { return {}; }
    int orientation() const override { return m_orientation; }
    int finished = 0;

private:
    int m_width, m_height, m_orientation, m_good, m_next = 0;
};

} // namespace

class TestTilePipeline : public QObject
{
    Q_OBJECT

private slots:
    void bandsDecodeLikeTheLoader_data();
    void bandsDecodeLikeTheLoader();
    void readerLeavesOtherFilesToTheLoader();
    void sameFilesAsThePlainWay_data();
    void sameFilesAsThePlainWay();
    void failedTilesReportedInOrder();
    void turnedSameFilesAsThePlainWay_data();
    void turnedSameFilesAsThePlainWay();
    void turnedFailingPartWayLeavesNoTile();
    void splitRunGivesThePlainFiles();
    void splitRunReportsInTileOrder();
    void tallRowsOfTilesLetTheWindowBreathe();
    void aDecoderStuckInOneCallLetsTheWindowBreathe();

private:
    QTemporaryDir m_dir;
};

void TestTilePipeline::bandsDecodeLikeTheLoader_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("subsampling");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("cutBytes"); // bytes cut off the end: a truncated file
    QTest::newRow("4:2:0 odd size") << 333 << 217 << int(TJSAMP_420) << 0 << 0;
    QTest::newRow("4:2:2") << 160 << 97 << int(TJSAMP_422) << 0 << 0;
    QTest::newRow("4:4:4") << 65 << 66 << int(TJSAMP_444) << 0 << 0;
    QTest::newRow("4:4:0") << 71 << 49 << int(TJSAMP_440) << 0 << 0;
    QTest::newRow("4:1:1") << 99 << 41 << int(TJSAMP_411) << 0 << 0;
    QTest::newRow("grey") << 101 << 77 << int(TJSAMP_GRAY) << 0 << 0;
    QTest::newRow("progressive") << 257 << 129 << int(TJSAMP_420) << int(TJFLAG_PROGRESSIVE) << 0;
    QTest::newRow("truncated") << 320 << 240 << int(TJSAMP_420) << 0 << 4000;
    QTest::newRow("one pixel") << 1 << 1 << int(TJSAMP_420) << 0 << 0;
}

void TestTilePipeline::bandsDecodeLikeTheLoader()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, subsampling);
    QFETCH(int, flags);
    QFETCH(int, cutBytes);
    QByteArray bytes = jpegOf(testPicture(width, height, 7), subsampling, flags);
    QVERIFY(bytes.size() > cutBytes);
    bytes.chop(cutBytes);
    const QString path = m_dir.filePath(QStringLiteral("decode.jpg"));
    QVERIFY(writeFile(path, bytes));

    const QImage whole = loadPicture(path).picture;
    JpegBandReader reader;
    QVERIFY(reader.open(path));
    QCOMPARE(reader.width(), whole.width());
    QCOMPARE(reader.height(), whole.height());
    // Uneven batches, as the pipeline asks for them.
    std::vector<uchar> rows(std::size_t(width) * 3 * 7);
    for (int y = 0; y < height;) {
        const int count = std::min(1 + y % 7, height - y);
        QVERIFY(reader.readRows(rows.data(), width * 3, count));
        for (int i = 0; i < count; ++i) {
            const uchar *expected = whole.constScanLine(y + i);
            const uchar *got = rows.data() + std::size_t(i) * std::size_t(width) * 3;
            for (int x = 0; x < width; ++x)
                if (got[3 * x] != expected[3 * x + 2] || got[3 * x + 1] != expected[3 * x + 1]
                    || got[3 * x + 2] != expected[3 * x])
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 differs").arg(x).arg(y + i)));
        }
        y += count;
    }
    QVERIFY(!reader.readRows(rows.data(), width * 3, 1)); // no row past the last
}

void TestTilePipeline::readerLeavesOtherFilesToTheLoader()
{
    const QImage picture = testPicture(40, 30, 3);
    const QString png = m_dir.filePath(QStringLiteral("other.png"));
    QVERIFY(picture.save(png));
    const QString damaged = m_dir.filePath(QStringLiteral("damaged.jpg"));
    QVERIFY(writeFile(damaged, jpegOf(picture, TJSAMP_420, 0).left(40))); // the header breaks off
    const QString notJpeg = m_dir.filePath(QStringLiteral("text.jpg"));
    QVERIFY(writeFile(notJpeg, "\xff\xd8\xff not really"));

    JpegBandReader reader;
    QVERIFY(!reader.open(png));
    QVERIFY(!reader.open(damaged));
    QVERIFY(!reader.open(notJpeg));
    QVERIFY(!reader.open(m_dir.filePath(QStringLiteral("missing.jpg"))));
}

void TestTilePipeline::sameFilesAsThePlainWay_data()
{
    QTest::addColumn<QString>("kind"); // jpeg: streamed; png: decoded whole
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("bmp");
    QTest::addColumn<int>("quality");
    QTest::addColumn<QByteArray>("environment"); // NAME=VALUE set for the run
    for (const bool bmp : {true, false}) {
        const char *f = bmp ? "bmp" : "jpg";
        QTest::addRow("%s 1x1", f) << "jpeg" << 97 << 61 << 1 << 1 << bmp << 80 << QByteArray();
        QTest::addRow("%s 2x3 odd size", f)
            << "jpeg" << 333 << 217 << 2 << 3 << bmp << 80 << QByteArray();
        QTest::addRow("%s 3x1", f) << "jpeg" << 120 << 301 << 3 << 1 << bmp << 80 << QByteArray();
        QTest::addRow("%s 7x5 small cells", f)
            << "jpeg" << 203 << 150 << 7 << 5 << bmp << 80 << QByteArray();
        QTest::addRow("%s tall cells in batches", f)
            << "jpeg" << 1600 << 2900 << 2 << 3 << bmp << 80 << QByteArray();
        QTest::addRow("%s 2x70 whole rows", f)
            << "jpeg" << 711 << 40 << 2 << 70 << bmp << 80 << QByteArray();
        QTest::addRow("%s png 2x3", f)
            << "png" << 333 << 217 << 2 << 3 << bmp << 80 << QByteArray();
    }
    for (const int quality : {0, 95, 96, 100, 255})
        QTest::addRow("jpg quality %d", quality)
            << "jpeg" << 150 << 100 << 2 << 2 << false << quality << QByteArray();
    // TurboJPEG reads a few settings from the environment; the tiles' encoder
    // does not: with any of them set, its bytes stay those made with none.
    for (const char *setting :
         {"TJ_OPTIMIZE=1", "TJ_PROGRESSIVE=1", "TJ_RESTART=2", "TJ_RESTART=5B"})
        QTest::addRow("jpg %s", setting)
            << "jpeg" << 150 << 100 << 2 << 2 << false << 80 << QByteArray(setting);
}

void TestTilePipeline::sameFilesAsThePlainWay()
{
    QFETCH(QString, kind);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(bool, bmp);
    QFETCH(int, quality);
    QFETCH(QByteArray, environment);
    const QImage picture = testPicture(width, height, quint32(width + height));
    const QString path = m_dir.filePath(QStringLiteral("source.") + kind);
    if (kind == QLatin1String("jpeg"))
        QVERIFY(writeFile(path, jpegOf(picture, TJSAMP_420, 0)));
    else
        QVERIFY(picture.save(path));

    QTemporaryDir plainDir, oneDir, twoDir, threeDir;
    const std::vector<Outcome> plain = plainSplit(path, rows, columns, bmp, quality,
                                                  plainDir.path());
    // Set only now: the reference files above are made with none set.
    const QByteArray variable = environment.left(environment.indexOf('='));
    if (!environment.isEmpty())
        qputenv(variable.constData(), environment.mid(variable.size() + 1));
    const auto restore = qScopeGuard([&] {
        if (!environment.isEmpty())
            qunsetenv(variable.constData());
    });
    bool streamed = false;
    int rowsDone = 0;
    const std::vector<Outcome> one = fastSplit(path, rows, columns, bmp, quality, oneDir.path(), 1,
                                               &streamed, &rowsDone);
    QCOMPARE(streamed, kind == QLatin1String("jpeg"));
    QCOMPARE(rowsDone, rows - 1); // the run may yield after every row of tiles but the last
    const std::vector<Outcome> two = fastSplit(path, rows, columns, bmp, quality, twoDir.path(), 2);
    const std::vector<Outcome> three = fastSplit(path, rows, columns, bmp, quality, threeDir.path(),
                                                 3);

    for (const auto *outcomes : {&one, &two, &three}) {
        QCOMPARE(int(outcomes->size()), rows * columns);
        for (int tile = 0; tile < rows * columns; ++tile) {
            QCOMPARE((*outcomes)[std::size_t(tile)].tile, tile);
            QCOMPARE((*outcomes)[std::size_t(tile)].description,
                     plain[std::size_t(tile)].description);
        }
    }
    const QStringList names = filesIn(plainDir.path());
    QCOMPARE(names.size(), rows * columns);
    for (const QTemporaryDir *dir : {&oneDir, &twoDir, &threeDir}) {
        QCOMPARE(filesIn(dir->path()), names); // no temporary file left behind
        for (const QString &name : names)
            if (readFile(dir->path() + QLatin1Char('/') + name)
                != readFile(plainDir.path() + QLatin1Char('/') + name))
                QFAIL(qPrintable(name + QStringLiteral(" differs")));
    }
}

void TestTilePipeline::failedTilesReportedInOrder()
{
    const QString path = m_dir.filePath(QStringLiteral("fail.jpg"));
    QVERIFY(writeFile(path, jpegOf(testPicture(90, 60, 5), TJSAMP_420, 0)));
    QTemporaryDir out;
    const QString missing = out.filePath(QStringLiteral("gone"));
    for (const TileFormat format :
         {TileFormat::Bmp, TileFormat::Jpeg, TileFormat::Png, TileFormat::Webp}) {
        const bool bmp = format == TileFormat::Bmp;
        TilePipeline pipeline(2);
        std::vector<Outcome> outcomes;
        JpegBandReader reader;
        QVERIFY(reader.open(path));
        const bool finished = pipeline.run(
            reader, 2, 3,
            [&](int tile) {
                TileOrder order;
                order.format = format;
                order.quality = 80;
                // Tile 2 goes to a folder that does not exist; tile 4 fails
                // before it is encoded, as a bad quality text makes it fail.
                order.path = (tile == 1 ? missing : out.path()) + QStringLiteral("/t%1").arg(tile)
                    + QLatin1String(tileExtension(format));
                if (tile == 3)
                    order.failure = Failure(13, QStringLiteral("Type mismatch"));
                return order;
            },
            [&](int tile, const std::optional<Failure> &failure) {
                outcomes.push_back({tile, failure ? failure->description() : QString()});
            },
            {}, nullptr);
        QVERIFY(finished);
        QCOMPARE(int(outcomes.size()), 6);
        for (int tile = 0; tile < 6; ++tile)
            QCOMPARE(outcomes[std::size_t(tile)].tile, tile);
        // JPEG, PNG and WebP tiles report as the JPEG writer does.
        const QString expected = bmp
            ? QStringLiteral("Path not found: ") + missing + QStringLiteral("/t1.bmp")
            : QStringLiteral("Cannot save the image. GDI+ Error:7");
        QCOMPARE(outcomes[1].description, expected);
        QCOMPARE(outcomes[3].description, QStringLiteral("Type mismatch"));
        for (const int tile : {0, 2, 4, 5})
            QVERIFY(outcomes[std::size_t(tile)].description.isEmpty());
        QCOMPARE(filesIn(out.path()).size(), 4);
        QDir(out.path()).removeRecursively();
        QVERIFY(QDir().mkpath(out.path()));
    }
}

// A turned picture is cut as it is decoded, its tiles encoded as the stored
// rows they show are in: the very files of the plain way (the picture loaded
// whole and turned), in every orientation, whatever the grid leaves over at
// the right and the bottom and whatever the number of workers; a tile that
// fails reports at its place.
void TestTilePipeline::turnedSameFilesAsThePlainWay_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("format");
    for (int orientation = 2; orientation <= 8; ++orientation) {
        QTest::addRow("%d jpg 1x1", orientation) << orientation << 1 << 1 << int(TileFormat::Jpeg);
        QTest::addRow("%d jpg 3x4", orientation) << orientation << 3 << 4 << int(TileFormat::Jpeg);
        QTest::addRow("%d bmp 7x5", orientation) << orientation << 7 << 5 << int(TileFormat::Bmp);
    }
    QTest::addRow("6 png 2x3") << 6 << 2 << 3 << int(TileFormat::Png);
    QTest::addRow("3 webp 2x3") << 3 << 2 << 3 << int(TileFormat::Webp);
}

void TestTilePipeline::turnedSameFilesAsThePlainWay()
{
    QFETCH(int, orientation);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(int, format);
    const QString path = m_dir.filePath(QStringLiteral("turned.jpg"));
    // Taller than a band of decoded rows, of a size no grid divides evenly.
    const QByteArray jpeg = fixtures::jpegFile(testPicture(211, 157, 3),
                                               fixtures::exif(orientation, false), {});
    QVERIFY(writeFile(path, jpeg));
    const QImage whole = loadPicture(path).picture;
    QTemporaryDir out;
    const QString missing = out.filePath(QStringLiteral("gone"));
    const auto tilePathOf = [&](const QString &folder, int tile) {
        // The second tile goes to a folder that does not exist.
        return (tile == 1 ? missing : folder) + QStringLiteral("/t%1").arg(tile)
            + QLatin1String(tileExtension(TileFormat(format)));
    };
    QTemporaryDir plainDir;
    const Grid grid{rows, columns, whole.size()};
    QStringList plain;
    for (int tile = 0; tile < rows * columns; ++tile) {
        TilePipeline single(1);
        single.run(
            whole.copy(grid.cellRect(tile)), 1, 1,
            [&](int) {
                TileOrder order;
                order.format = TileFormat(format);
                order.quality = 80;
                order.path = tilePathOf(plainDir.path(), tile);
                return order;
            },
            [&](int, const std::optional<Failure> &failure) {
                plain << (failure ? failure->description() : QString());
            },
            {});
    }
    for (const int workers : {1, 2, 3}) {
        TilePipeline pipeline(workers);
        JpegBandReader reader;
        QVERIFY(reader.open(path));
        QCOMPARE(reader.orientation(), orientation);
        QStringList outcomes;
        int planned = 0;
        int between = 0;
        const bool finished = pipeline.runTurned(
            reader, rows, columns,
            [&](int tile) {
                // Every tile, in tile order, before any is done.
                if (tile != planned++ || !outcomes.isEmpty())
                    qFatal("tile %d planned out of order", tile);
                TileOrder order;
                order.format = TileFormat(format);
                order.quality = 80;
                order.path = tilePathOf(out.path(), tile);
                return order;
            },
            [&](int tile, const std::optional<Failure> &failure) {
                QCOMPARE(tile, int(outcomes.size()));
                outcomes << (failure ? failure->description() : QString());
            },
            [&] { ++between; }, nullptr);
        QVERIFY(finished);
        QCOMPARE(outcomes, plain);
        QCOMPARE(between, rows - 1);
        const QStringList names = filesIn(plainDir.path());
        QCOMPARE(filesIn(out.path()), names);
        for (const QString &name : names)
            if (readFile(out.filePath(name)) != readFile(plainDir.filePath(name)))
                QFAIL(qPrintable(
                    QStringLiteral("%1 differs with %2 workers").arg(name).arg(workers)));
        for (const QString &name : names)
            QFile::remove(out.filePath(name));
    }
}

// A turned picture whose decoding fails part-way, after some of its tiles
// were encoded: no tile file is left (none written, no temporary one), no
// tile is reported, and the reason is handed back, as when such a picture
// is loaded whole.
void TestTilePipeline::turnedFailingPartWayLeavesNoTile()
{
    for (const TileFormat format : {TileFormat::Jpeg, TileFormat::Bmp, TileFormat::Png}) {
        for (const int orientation : {6, 8, 3}) {
            QTemporaryDir out;
            TilePipeline pipeline(2);
            // 300 rows stored; the first three of four strips decode.
            FailingSource source(200, 300, orientation, 250);
            int reported = 0;
            QString error;
            const bool finished = pipeline.runTurned(
                source, 4, 4,
                [&](int tile) {
                    TileOrder order;
                    order.format = format;
                    order.quality = 80;
                    order.path = out.filePath(QStringLiteral("t%1").arg(tile))
                        + QLatin1String(tileExtension(format));
                    return order;
                },
                [&](int, const std::optional<Failure> &) { ++reported; }, {}, &error);
            QVERIFY(!finished);
            QCOMPARE(error, QStringLiteral("broken data"));
            QCOMPARE(reported, 0);
            QCOMPARE(source.finished, 0);
            QCOMPARE(filesIn(out.path()), QStringList());
        }
    }
}

// The whole run over a list of JPEGs (the first streamed, the next ones
// small enough to be loaded ahead), a PNG and a JPEG too small for its grid:
// the same tiles, pages and reports as the plain way, whatever the number of
// threads.
void TestTilePipeline::splitRunGivesThePlainFiles()
{
    QTemporaryDir in;
    QStringList images;
    const QList<QSize> sizes{{331, 217}, {160, 120}, {97, 61}, {2, 2}};
    for (int i = 0; i < sizes.size(); ++i) {
        images << in.filePath(QStringLiteral("p%1.jpg").arg(i));
        QVERIFY(writeFile(
            images.last(),
            jpegOf(testPicture(sizes[i].width(), sizes[i].height(), quint32(i)), TJSAMP_420, 0)));
    }
    images.insert(2, in.filePath(QStringLiteral("q.png")));
    QVERIFY(testPicture(50, 40, 9).save(images[2]));

    for (const bool bmp : {false, true}) {
        QTemporaryDir plainDir;
        QStringList plainReports;
        // The plain way, picture by picture and tile by tile.
        for (const QString &image : images) {
            const QString base = baseNameOfPath(image);
            QImage picture;
            TileCutter cutter;
            cutter.setRows(2);
            cutter.setColumns(3);
            try {
                cutter.setSourcePicture(loadPicture(image).picture);
            } catch (const Failure &failure) {
                plainReports << QStringLiteral("report 128: ") + image + QStringLiteral(": ")
                        + failure.description();
                continue;
            }
            QStringList references;
            for (int tile = 0; tile < 6; ++tile) {
                references << tilePath(plainDir.path(), base, tile + 1,
                                       QLatin1String(bmp ? BmpExtension : JpgExtension));
                if (bmp)
                    SaveBMP(cellPicture(cutter, tile), references.last());
                else
                    SaveJPG(cellPicture(cutter, tile), references.last(), 80);
            }
            QVERIFY(writeFile(pagePath(plainDir.path(), base), buildPage(references, 3).toUtf8()));
        }
        for (const char *threads : {"1", "2"}) {
            qputenv("TESSARINE_THREADS", threads);
            QTemporaryDir out;
            RecordingHost host;
            host.images = images;
            host.folder = out.path();
            host.bmp = bmp;
            const SplitOutcome outcome = runSplit(host);
            qunsetenv("TESSARINE_THREADS");
            QCOMPARE(outcome.failures, 1);
            QCOMPARE(host.only(QStringLiteral("report")), plainReports);
            const QStringList names = filesIn(plainDir.path());
            QCOMPARE(filesIn(out.path()), names);
            for (const QString &name : names) {
                QByteArray expected = readFile(plainDir.path() + QLatin1Char('/') + name);
                if (name.endsWith(QLatin1String(".htm")))
                    expected.replace(plainDir.path().toUtf8(), out.path().toUtf8());
                if (readFile(out.path() + QLatin1Char('/') + name) != expected)
                    QFAIL(qPrintable(name + QStringLiteral(" differs")));
            }
        }
    }
}

// Tiles that fail while a streamed picture is cut: each report comes at its
// tile's place, the run yields between rows of tiles, and an option changed
// during such a yield counts from the next rows of tiles on.
void TestTilePipeline::splitRunReportsInTileOrder()
{
    QTemporaryDir in, out;
    const QString image = in.filePath(QStringLiteral("big.jpg"));
    QVERIFY(writeFile(image, jpegOf(testPicture(300, 400, 4), TJSAMP_420, 0)));
    RecordingHost host;
    host.images << image;
    host.folder = out.path();
    host.rows = QStringLiteral("4");
    host.columns = QStringLiteral("2");
    host.bmp = false;
    host.quality = QStringLiteral("x"); // no quality byte: every JPEG tile fails at 148
    host.logYields = true;
    int yields = 0;
    host.onYield = [&](int) {
        if (++yields == 2) // after the first row of tiles: BMP from here on
            host.bmp = true;
    };
    const SplitOutcome outcome = runSplit(host);
    QStringList expected{QStringLiteral("busy 1"),
                         QStringLiteral("progress 100: Processing: big.jpg"),
                         QStringLiteral("yield"), QStringLiteral("busy 1")};
    // The second row of tiles was decided before the yield after the first.
    const QString failed = QStringLiteral("report 148: Type mismatch");
    expected << failed << failed << QStringLiteral("yield") // first row of tiles
             << failed << failed << QStringLiteral("yield") // second
             << QStringLiteral("yield") // third; none after the last
             << QStringLiteral("yield") // before the page
             << QStringLiteral("busy 0") << QStringLiteral("progress 0: Progress Bar")
             << QStringLiteral("message: Done.");
    QCOMPARE(outcome.failures, 4);
    QCOMPARE(host.log, expected);
    QCOMPARE(
        filesIn(out.path()),
        QStringList({"big.htm", "big_0005.bmp", "big_0006.bmp", "big_0007.bmp", "big_0008.bmp"}));
}

namespace {

// The plan of BMP tiles t0.bmp, t1.bmp, ... in out.
auto bmpTilesIn(const QTemporaryDir &out)
{
    return [&out](int tile) {
        TileOrder order;
        order.format = TileFormat::Bmp;
        order.path = out.filePath(QStringLiteral("t%1.bmp").arg(tile));
        return order;
    };
}

} // namespace

// A streamed picture whose row of tiles takes many batches of rows: the
// breather is called between them (here every time: no interval), and the
// tiles are those of a run without it.
void TestTilePipeline::tallRowsOfTilesLetTheWindowBreathe()
{
    QTemporaryDir in;
    const QString path = in.filePath(QStringLiteral("tall.png"));
    QVERIFY(grain(400, 1500, 8).save(path));
    QByteArray tiles[2];
    int breaths[2] = {0, 0};
    for (int pass = 0; pass < 2; ++pass) {
        QTemporaryDir out;
        TilePipeline pipeline(2);
        if (pass == 1)
            pipeline.setBreather([&] { ++breaths[pass]; }, std::chrono::milliseconds(0));
        const std::unique_ptr<PictureSource> source = openPictureSource(path);
        QVERIFY(source);
        QVERIFY(pipeline.run(
            *source, 1, 2, bmpTilesIn(out), [](int, const std::optional<Failure> &) {}, {},
            nullptr));
        tiles[pass] = readFile(out.filePath(QStringLiteral("t0.bmp")))
            + readFile(out.filePath(QStringLiteral("t1.bmp")));
    }
    QCOMPARE(breaths[0], 0);
    QVERIFY(breaths[1] >= 2);
    QCOMPARE(tiles[1], tiles[0]);
}

namespace {

// A decoder that, like HEIC's, decodes the whole picture in one call: its
// first rows come only once the window has breathed meanwhile (or, should it
// never breathe, after five seconds with a failure).
class StuckSource : public PictureSource
{
public:
    explicit StuckSource(const std::atomic<int> &breaths)
        : m_breaths(breaths)
    {
    }
    int width() const override { return 32; }
    int height() const override { return 32; }
    bool readRows(unsigned char *dest, std::ptrdiff_t stride, int count) override
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (m_breaths < 3 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (m_breaths < 3)
            return false;
        for (int i = 0; i < count; ++i)
            std::memset(dest + i * stride, 0x80, 32 * 3);
        return true;
    }
    QString errorText() const override { return QStringLiteral("the window never breathed"); }
    void finish() override {}
    QString damageText() const override { return {}; }

private:
    const std::atomic<int> &m_breaths;
};

} // namespace

// However long one call into a decoder takes, the window breathes at its
// interval meanwhile, and the tiles come out when the decoder is done.
void TestTilePipeline::aDecoderStuckInOneCallLetsTheWindowBreathe()
{
    std::atomic<int> breaths = 0;
    StuckSource source(breaths);
    QTemporaryDir out;
    TilePipeline pipeline(2);
    pipeline.setBreather([&] { ++breaths; }, std::chrono::milliseconds(10));
    int saved = 0;
    const auto done = [&](int, const std::optional<Failure> &outcome) { saved += !outcome; };
    QString error;
    QVERIFY2(pipeline.run(source, 2, 2, bmpTilesIn(out), done, {}, &error), qPrintable(error));
    QCOMPARE(saved, 4);
}

QTEST_GUILESS_MAIN(TestTilePipeline)
#include "tst_tilepipeline.moc"
