// The whole-picture loader: every format it reads gives the picture's pixels
// in three bytes a pixel, transparency over white; a picture stored turned
// comes out as the desktop shows it, a HEIC as libheif's own tools decode
// it; what it refuses, before any pixel memory is taken where the header
// claims too much.

#include "tests/support/fixtures.h"
#include "tests/support/programrun.h"
#include "tests/support/referencewriters.h"

#include "core/errortrap.h"
#include "engine/decode/pictureloader.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

using namespace tessarine;
using fixtures::asRgb;
using fixtures::exif;
using fixtures::grain;
using fixtures::jpegFile;
using fixtures::pngWith;
using fixtures::writeFile;

class TestPictureLoader : public QObject
{
    Q_OBJECT

private slots:
    void loadPicture();
    void pixelCapCheckedFromHeader();
    void largeTurnedJpegLoadsAsShown_data();
    void largeTurnedJpegLoadsAsShown();
    void largeHeicAsLibheifDecodesIt();

private:
    QTemporaryDir m_in;
};

void TestPictureLoader::loadPicture()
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
    QCOMPARE(tessarine::loadPicture(dir.filePath("clear.png")).picture.pixel(1, 1),
             qRgb(255, 255, 255));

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

// Pictures whose headers claim more than the cap fail before any pixel memory
// is taken (the files themselves are tiny).
void TestPictureLoader::pixelCapCheckedFromHeader()
{
    QTemporaryDir dir;
    QByteArray png;
    {
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(fixtures::pattern(16, 16).save(&buffer, "PNG"));
    }
    QCOMPARE(png.mid(12, 4), QByteArray("IHDR"));
    fixtures::putBigEndian(png, 16, 30000, 4);
    fixtures::putBigEndian(png, 20, 20000, 4);
    fixtures::putBigEndian(png, 29, fixtures::crc32(png.mid(12, 17)), 4);

    int status = 0;
    QByteArray jpeg = encodeJPG(fixtures::pattern(16, 16), 80, status);
    const qsizetype sof = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    QVERIFY(sof > 0);
    fixtures::putBigEndian(jpeg, sof + 5, 30000, 2); // height
    fixtures::putBigEndian(jpeg, sof + 7, 30000, 2); // width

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
            QVERIFY2(failure.description().contains("megapixels"),
                     qPrintable(failure.description()));
        }
    }
}

// A picture of several bands of decoded rows, whose sides are no multiple of
// the squares it is turned in, comes out as Qt's reader turns it in every
// orientation.
void TestPictureLoader::largeTurnedJpegLoadsAsShown_data()
{
    QTest::addColumn<int>("orientation");
    for (int orientation = 2; orientation <= 8; ++orientation)
        QTest::addRow("orientation %d", orientation) << orientation;
}

void TestPictureLoader::largeTurnedJpegLoadsAsShown()
{
    QFETCH(int, orientation);
    const QString path = m_in.filePath(QStringLiteral("large.jpg"));
    QVERIFY(writeFile(path, jpegFile(grain(150, 141, 5), exif(orientation, false), {})));
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QCOMPARE(tessarine::loadPicture(path).picture, asRgb(reader.read()));
}

// A HEIC of many rows of coding blocks, which the HEVC decoder spreads over
// its threads, gives the very pixels libheif's own converter decodes.
void TestPictureLoader::largeHeicAsLibheifDecodesIt()
{
    const QString encoder = installedProgram(QStringLiteral("heif-enc"));
    const QString converter = installedProgram(QStringLiteral("heif-convert"));
    if (encoder.isEmpty() || converter.isEmpty())
        QSKIP("libheif's tools (libheif-examples) are not installed or cannot be started here");
    const QString png = m_in.filePath(QStringLiteral("large.png"));
    QVERIFY(writeFile(png, pngWith(grain(720, 530, 13), {})));
    const QString path = m_in.filePath(QStringLiteral("large.heic"));
    QCOMPARE(
        runProgram(encoder,
                   {QStringLiteral("-q"), QStringLiteral("60"), png, QStringLiteral("-o"), path})
            .exitCode,
        0);
    const QString decoded = m_in.filePath(QStringLiteral("large-decoded.png"));
    QCOMPARE(runProgram(converter, {path, decoded}).exitCode, 0);
    QCOMPARE(tessarine::loadPicture(path).picture, asRgb(QImage(decoded)));
}

QTEST_MAIN(TestPictureLoader)
#include "tst_pictureloader.moc"
