// The split run cuts pictures as the desktop shows them: turned by their
// orientation before the grid is counted, their colour profile carried into
// every JPEG tile (the pixels themselves unchanged), and HEIC and AVIF files
// read through libheif as its own tools decode them.

#include "tests/support/fixtures.h"
#include "tests/support/programrun.h"
#include "tests/support/recordinghost.h"
#include "tests/support/referencewriters.h"

#include "engine/decode/pictureloader.h"
#include "engine/split/grid.h"
#include "engine/split/tilenaming.h"
#include "engine/tileformat.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

using namespace tessarine;
using fixtures::asRgb;
using fixtures::exif;
using fixtures::grain;
using fixtures::jpegFile;
using fixtures::pngChunk;
using fixtures::pngWith;
using fixtures::readFile;
using fixtures::writeFile;

namespace {

const QString kAdobeRgb = QStringLiteral("/usr/share/color/icc/colord/AdobeRGB1998.icc");
// Large enough to need seven APP2 markers in a JPEG.
const QString kLargeProfile = QStringLiteral("/usr/share/color/icc/ITULab.icc");

// The ICC profile a JPEG file carries, as libjpeg pieces it together.
QByteArray jpegProfile(const QString &path)
{
    const QByteArray bytes = readFile(path);
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xffff);
    jpeg_read_header(&info, TRUE);
    JOCTET *data = nullptr;
    unsigned int length = 0;
    QByteArray profile;
    if (jpeg_read_icc_profile(&info, &data, &length))
        profile = QByteArray(reinterpret_cast<const char *>(data), qsizetype(length));
    std::free(data);
    jpeg_destroy_decompress(&info);
    return profile;
}

// A JPEG file's bytes without its APP2 markers.
QByteArray withoutApp2(const QByteArray &bytes)
{
    QByteArray out = bytes.left(2);
    qsizetype at = 2;
    while (at + 4 <= bytes.size() && uchar(bytes[at]) == 0xff && uchar(bytes[at + 1]) != 0xda) {
        const qsizetype length = qFromBigEndian<quint16>(bytes.constData() + at + 2);
        if (uchar(bytes[at + 1]) != 0xe2)
            out += bytes.mid(at, 2 + length);
        at += 2 + length;
    }
    return out + bytes.mid(at);
}

QByteArray iccpChunk(const QByteArray &profile)
{
    return pngChunk("iCCP", QByteArray("profile\0\0", 9) + qCompress(profile).mid(4));
}

// A picture with transparency over white, as a browser shows it on a blank
// page.
QImage overWhite(const QImage &picture)
{
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    QImage out(argb.size(), QImage::Format_RGB888);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        uchar *row = out.scanLine(y);
        for (int x = 0; x < argb.width(); ++x) {
            const int a = qAlpha(in[x]);
            const int colours[3] = {qRed(in[x]), qGreen(in[x]), qBlue(in[x])};
            for (int c = 0; c < 3; ++c)
                row[3 * x + c] = uchar((colours[c] * a + 255 * (255 - a) + 127) / 255);
        }
    }
    return out;
}

} // namespace

class TestSplitAsShown : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void turnedJpegCutAsShown_data();
    void turnedJpegCutAsShown();
    void turnedPngAndTiff_data();
    void turnedPngAndTiff();
    void profileIntoJpegTiles_data();
    void profileIntoJpegTiles();
    void heifAndAvif_data();
    void heifAndAvif();
    void damagedHeifReportedAndSkipped();

private:
    // Splits the pictures into rows x columns tiles; fails on any report.
    void split(const QStringList &pictures, int rows, int columns, bool bmp);
    // Every tile of picture (BMP tiles) equals the cells of shown.
    void compareTiles(const QString &picture, const QImage &shown, int rows, int columns);
    QString tilePathOf(const QString &picture, int tile, const char *extension) const
    {
        return tilePath(m_out->path(), baseNameOfPath(picture), tile, QLatin1String(extension));
    }

    std::unique_ptr<QTemporaryDir> m_in;
    std::unique_ptr<QTemporaryDir> m_out;
    RecordingHost m_host;
};

void TestSplitAsShown::init()
{
    m_in = std::make_unique<QTemporaryDir>();
    m_out = std::make_unique<QTemporaryDir>();
    m_host = RecordingHost();
    m_host.folder = m_out->path();
}

void TestSplitAsShown::split(const QStringList &pictures, int rows, int columns, bool bmp)
{
    m_host.images = pictures;
    m_host.rows = QString::number(rows);
    m_host.columns = QString::number(columns);
    m_host.bmp = bmp;
    m_host.quality = QStringLiteral("90");
    const SplitOutcome outcome = runSplit(m_host);
    QCOMPARE(m_host.reports, QStringList());
    QVERIFY(outcome.checksPassed);
}

void TestSplitAsShown::compareTiles(const QString &picture, const QImage &shown, int rows,
                                    int columns)
{
    TileCutter cutter;
    cutter.setRows(rows);
    cutter.setColumns(columns);
    cutter.setSourcePicture(shown);
    for (int tile = 0; tile < rows * columns; ++tile) {
        const QImage saved(tilePathOf(picture, tile + 1, BmpExtension));
        QVERIFY2(!saved.isNull(), qPrintable(tilePathOf(picture, tile + 1, BmpExtension)));
        QCOMPARE(asRgb(saved), asRgb(shown.copy(cutter.cellRect(tile))));
    }
}

// Every orientation of a JPEG's EXIF block, in both byte orders; a value out
// of range counts as 1. Qt's reader, told to turn the picture, is the
// reference: it reads the same pixels (as the picture-source tests show) and
// turns them on its own.
void TestSplitAsShown::turnedJpegCutAsShown_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<bool>("turned"); // the sides swap
    for (int orientation = 1; orientation <= 8; ++orientation)
        QTest::addRow("orientation %d", orientation)
            << orientation << (orientation % 2 == 0) << (orientation >= 5);
    QTest::newRow("0 counts as 1") << 0 << false << false;
    QTest::newRow("9 counts as 1") << 9 << true << false;
}

void TestSplitAsShown::turnedJpegCutAsShown()
{
    QFETCH(int, orientation);
    QFETCH(bool, bigEndian);
    QFETCH(bool, turned);
    const QString path = m_in->filePath(QStringLiteral("photo.jpg"));
    QVERIFY(writeFile(path, jpegFile(grain(48, 30, 3), exif(orientation, bigEndian), {})));

    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage shown = asRgb(reader.read());
    QCOMPARE(shown.size(), turned ? QSize(30, 48) : QSize(48, 30));
    QCOMPARE(loadPicture(path).picture, shown);

    split({path}, 2, 3, true);
    compareTiles(path, shown, 2, 3);
}

// The orientation of a PNG's eXIf chunk and of a TIFF (through Qt's reader),
// for lossless pictures whose turn is worked out here.
void TestSplitAsShown::turnedPngAndTiff_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("orientation");
    QTest::newRow("png, 6") << "turned.png" << 6;
    QTest::newRow("png, 8") << "turned.png" << 8;
    QTest::newRow("png, 2") << "mirrored.png" << 2;
    QTest::newRow("tiff, 6") << "turned.tif" << 6;
}

void TestSplitAsShown::turnedPngAndTiff()
{
    QFETCH(QString, name);
    QFETCH(int, orientation);
    const QImage stored = grain(40, 28, 5);
    const QString path = m_in->filePath(name);
    if (name.endsWith(QLatin1String(".png"))) {
        QVERIFY(
            writeFile(path, pngWith(stored, pngChunk("eXIf", exif(orientation, false).mid(6)))));
    } else {
        if (!QImageWriter::supportedImageFormats().contains("tiff"))
            QSKIP("Qt's TIFF plugin is not installed");
        QImageWriter writer(path, "tiff");
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        QVERIFY(writer.write(stored));
    }
    QImage shown;
    switch (orientation) {
    case 2: shown = stored.mirrored(true, false); break;
    case 6: shown = stored.transformed(QTransform().rotate(90)); break;
    case 8: shown = stored.transformed(QTransform().rotate(270)); break;
    }
    // The top left corner of a picture stored turned right lies at its top right.
    if (orientation == 6)
        QCOMPARE(shown.pixel(shown.width() - 1, 0), stored.pixel(0, 0));
    split({path}, 2, 3, true);
    compareTiles(path, asRgb(shown), 2, 3);
}

// The profile a picture carries (in whatever form its format keeps it) is
// in every JPEG tile, byte for byte; the tiles are otherwise the very files
// a picture without a profile gives. A damaged profile is dropped without a
// report.
void TestSplitAsShown::profileIntoJpegTiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("file"); // empty: written with Qt (a TIFF, a WebP)
    QTest::addColumn<QByteArray>("profile"); // what the tiles carry

    const QByteArray adobe = readFile(kAdobeRgb);
    const QByteArray large = readFile(kLargeProfile);
    QVERIFY(adobe.size() > 128);
    QVERIFY(large.size() > 6 * 65519);
    const QImage picture = grain(60, 40, 9);
    QByteArray damaged = adobe;
    damaged[36] = 'x'; // no "acsp" signature
    QByteArray cutShort = adobe.left(adobe.size() - 10); // its length field no longer fits

    QTest::newRow("jpeg, Adobe RGB") << "adobe.jpg" << jpegFile(picture, {}, adobe) << adobe;
    QTest::newRow("jpeg, profile of seven markers")
        << "large.jpg" << jpegFile(picture, {}, large) << large;
    QTest::newRow("jpeg, turned, Adobe RGB")
        << "turned.jpg" << jpegFile(picture, exif(6, true), adobe) << adobe;
    QTest::newRow("png, iCCP") << "adobe.png" << pngWith(picture, iccpChunk(adobe)) << adobe;
    QTest::newRow("tiff") << "adobe.tif" << QByteArray() << adobe;
    QTest::newRow("webp") << "adobe.webp" << QByteArray() << adobe;
    QTest::newRow("jpeg, damaged profile")
        << "damaged.jpg" << jpegFile(picture, {}, damaged) << QByteArray();
    QTest::newRow("jpeg, profile cut short")
        << "short.jpg" << jpegFile(picture, {}, cutShort) << QByteArray();
    // ICC_PROFILE piece 2 of 2 with no piece 1: libjpeg cannot piece it together.
    QTest::newRow("jpeg, a piece of a profile")
        << "piece.jpg" << jpegFile(picture, {}, {}, QByteArray("ICC_PROFILE\0\x02\x02", 14) + adobe)
        << QByteArray();
    QTest::newRow("png, damaged profile")
        << "damaged.png" << pngWith(picture, iccpChunk(damaged)) << QByteArray();
    QTest::newRow("png, profile that does not inflate")
        << "deflate.png"
        << pngWith(picture, pngChunk("iCCP", QByteArray("profile\0\0\x78\x9cnot deflate data", 27)))
        << QByteArray();
}

void TestSplitAsShown::profileIntoJpegTiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, profile);
    const QString path = m_in->filePath(name);
    if (file.isEmpty()) {
        const QByteArray format = QFileInfo(path).suffix() == QLatin1String("tif") ? "tiff"
                                                                                   : "webp";
        if (!QImageWriter::supportedImageFormats().contains(format))
            QSKIP("Qt's plugin for this format is not installed");
        QImage picture = grain(60, 40, 9);
        picture.setColorSpace(QColorSpace::fromIccProfile(profile));
        QVERIFY(picture.colorSpace().isValid());
        QImageWriter writer(path, format);
        writer.setQuality(100);
        QVERIFY(writer.write(picture));
    } else {
        QVERIFY(writeFile(path, file));
    }
    split({path}, 2, 2, false);
    const QImage shown = loadPicture(path).picture;
    TileCutter cutter;
    cutter.setRows(2);
    cutter.setColumns(2);
    cutter.setSourcePicture(shown);
    for (int tile = 0; tile < 4; ++tile) {
        const QString tileFile = tilePathOf(path, tile + 1, JpgExtension);
        QCOMPARE(jpegProfile(tileFile), profile);
        int status = 0;
        QCOMPARE(withoutApp2(readFile(tileFile)),
                 encodeJPG(shown.copy(cutter.cellRect(tile)), 90, status));
    }
    // PNG and WebP tiles carry it as well (as far as Qt's readers can tell).
    if (!QColorSpace::fromIccProfile(profile).isValid() && !profile.isEmpty())
        return;
    for (const TileFormat format : {TileFormat::Png, TileFormat::Webp}) {
        m_host.format = format;
        split({path}, 2, 2, false);
        for (int tile = 0; tile < 4; ++tile) {
            const QImage saved(tilePathOf(path, tile + 1, tileExtension(format)));
            QVERIFY(!saved.isNull());
            QCOMPARE(saved.colorSpace().iccProfile(), profile);
        }
    }
}

// HEIC and AVIF files made with libheif's encoder; the tiles are the cells of
// the picture libheif's own converter decodes, with transparency over white
// and the picture's profile in JPEG tiles.
void TestSplitAsShown::heifAndAvif_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<bool>("withProfile");
    QTest::newRow("heic") << "phone.heic" << false << false;
    QTest::newRow("avif") << "phone.avif" << false << false;
    QTest::newRow("heic with alpha") << "clear.heic" << true << false;
    QTest::newRow("avif with alpha") << "clear.avif" << true << false;
    QTest::newRow("heic with a profile") << "adobe.heic" << false << true;
}

void TestSplitAsShown::heifAndAvif()
{
    QFETCH(QString, name);
    QFETCH(bool, alpha);
    QFETCH(bool, withProfile);
    const QString encoder = installedProgram(QStringLiteral("heif-enc"));
    const QString converter = installedProgram(QStringLiteral("heif-convert"));
    if (encoder.isEmpty() || converter.isEmpty())
        QSKIP("libheif's tools (libheif-examples) are not installed or cannot be started here");

    QImage picture = grain(64, 48, 11);
    QByteArray input;
    if (alpha) {
        picture = picture.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, (picture.pixel(x, y) & 0xffffff) | uint((x * 4) << 24));
        input = pngWith(picture, {});
    } else {
        input = pngWith(picture, withProfile ? iccpChunk(readFile(kAdobeRgb)) : QByteArray());
    }
    const QString png = m_in->filePath(QStringLiteral("input.png"));
    QVERIFY(writeFile(png, input));
    const QString path = m_in->filePath(name);
    QStringList arguments = {QStringLiteral("-q"), QStringLiteral("70")};
    if (name.endsWith(QLatin1String(".avif")))
        arguments << QStringLiteral("-A");
    QCOMPARE(runProgram(encoder, arguments << png << QStringLiteral("-o") << path).exitCode, 0);
    const QString decoded = m_in->filePath(QStringLiteral("decoded.png"));
    QCOMPARE(runProgram(converter, {path, decoded}).exitCode, 0);
    const QImage reference(decoded);
    QCOMPARE(reference.size(), picture.size());
    const QImage shown = alpha ? overWhite(reference) : asRgb(reference);

    split({path}, 2, 3, true);
    compareTiles(path, shown, 2, 3);
    if (withProfile) {
        split({path}, 1, 2, false);
        QCOMPARE(jpegProfile(tilePathOf(path, 1, JpgExtension)), readFile(kAdobeRgb));
    }
}

// A HEIC cut short in its picture data and one cut short in its boxes: each
// is reported as an invalid picture and skipped, with no page, and the list
// goes on.
void TestSplitAsShown::damagedHeifReportedAndSkipped()
{
    const QString encoder = installedProgram(QStringLiteral("heif-enc"));
    if (encoder.isEmpty())
        QSKIP("libheif's tools (libheif-examples) are not installed or cannot be started here");
    const QString png = m_in->filePath(QStringLiteral("first.png"));
    QVERIFY(writeFile(png, pngWith(grain(64, 48, 2), {})));
    const QString heic = m_in->filePath(QStringLiteral("whole.heic"));
    QCOMPARE(
        runProgram(encoder,
                   {QStringLiteral("-q"), QStringLiteral("50"), png, QStringLiteral("-o"), heic})
            .exitCode,
        0);
    const QByteArray whole = readFile(heic);
    const QString cutData = m_in->filePath(QStringLiteral("cutdata.heic"));
    QVERIFY(writeFile(cutData, whole.left(whole.size() - whole.size() / 3)));
    const QString cutBoxes = m_in->filePath(QStringLiteral("cutboxes.heic"));
    QVERIFY(writeFile(cutBoxes, whole.left(40)));
    const QString last = m_in->filePath(QStringLiteral("last.png"));
    QVERIFY(writeFile(last, pngWith(grain(30, 20, 4), {})));

    m_host.images = {png, cutData, cutBoxes, last};
    m_host.rows = QStringLiteral("2");
    m_host.columns = QStringLiteral("2");
    runSplit(m_host);
    const QStringList reports = m_host.only(QStringLiteral("report"));
    QCOMPARE(reports.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QString path = i == 0 ? cutData : cutBoxes;
        QVERIFY2(reports[i].startsWith(QStringLiteral("report 128: Invalid picture: ") + path
                                       + QStringLiteral(" (")),
                 qPrintable(reports[i]));
        QVERIFY(reports[i].endsWith(QLatin1Char(')')));
        QVERIFY(!QFile::exists(pagePath(m_out->path(), baseNameOfPath(path))));
    }
    QVERIFY(QFile::exists(pagePath(m_out->path(), QStringLiteral("first"))));
    QVERIFY(QFile::exists(pagePath(m_out->path(), QStringLiteral("last"))));
}

QTEST_MAIN(TestSplitAsShown)
#include "tst_splitasshown.moc"
