/*
 * Loads a picture file into one RGB888 QImage, red first, and also reports its damage text and ICC
 * profile. loadPicture first tries openPictureSource. A source's rows are read 64 at a time by
 * readWhole, or by readTurned when the orientation is not 1, and finish() comes before
 * damageText(). Files without a source go to QImageReader. There the pixel cap is checked before
 * and after reading, transparency is laid over white, and everything else is converted. Every
 * failure is thrown as a Failure.
 */
#include "engine/pictureloader.h"

#include "core/errortrap.h"
#include "core/paths.h"
#include "engine/picturecheck.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include "engine/stream/picturemeta.h"
#include "engine/stream/picturesource.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

namespace tessarine {

namespace {

QImage allocate(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    // A null image means the pixels could not be allocated, so this is reported as running out of
    // memory.
    if (image.isNull())
        throw Failure(ErrorNumber::OutOfMemory, QStringLiteral("Out of memory"));
    return image;
}

// A turned picture: its rows are read a band at a time and each band is put
// where the orientation shows it, so the picture is in memory once.
QImage readTurned(PictureSource &source, const QString &path, QString &damage)
{
    const int orientation = source.orientation();
    const int width = source.width();
    const int height = source.height();
    // The target takes the size shownSize gives for the orientation, not the source's width and
    // height.
    QImage image = allocate(shownSize(width, height, orientation).width(),
                            shownSize(width, height, orientation).height());
    const bool redFirst = source.decodeRedFirst();
    constexpr int kBand = 64;
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * 3;
    // One band holds 64 source rows of width * 3 bytes. For a width of 1000, that is 192000 bytes.
    const auto band = std::make_unique_for_overwrite<unsigned char[]>(std::size_t(stride) * kBand);
    for (int y = 0; y < height; y += kBand) {
        const int count = std::min(kBand, height - y);
        if (!source.readRows(band.get(), stride, count))
            throwInvalidPicture(path, source.errorText());
        placeTurnedRows(image, band.get(), stride, y, count, width, height, orientation, redFirst);
    }
    source.finish();
    damage = source.damageText();
    return image;
}

// Every row of a picture source, in one picture.
QImage readWhole(PictureSource &source, const QString &path, QString &damage)
{
    if (source.orientation() != 1)
        return readTurned(source, path, damage);
    QImage image = allocate(source.width(), source.height());
    const bool redFirst = source.decodeRedFirst();
    constexpr int kBand = 64;
    for (int y = 0; y < image.height(); y += kBand) {
        const int count = std::min(kBand, image.height() - y);
        // Rows decode straight into the image. bytesPerLine is the stride because QImage pads each
        // row to four bytes: a width of 1001 gives 3003 bytes of pixels and 3004 bytes a line.
        if (!source.readRows(image.scanLine(y), image.bytesPerLine(), count))
            throwInvalidPicture(path, source.errorText());
        // The loop runs only when the source decodes blue first. Swapping bytes 0 and 2 turns that
        // into RGB888's red-first order.
        for (int row = y; row < y + count && !redFirst; ++row) { // blue first to red first
            uchar *pixel = image.scanLine(row);
            for (int x = 0; x < image.width(); ++x, pixel += 3)
                std::swap(pixel[0], pixel[2]);
        }
    }
    source.finish();
    damage = source.damageText();
    return image;
}

// A picture with transparency, laid over white.
QImage overWhite(const QImage &picture)
{
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    QImage image = allocate(argb.width(), argb.height());
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        uchar *out = image.scanLine(y);
        for (int x = 0; x < argb.width(); ++x, out += 3) {
            const int alpha = qAlpha(in[x]);
            // Each channel is blended with white and rounded. Alpha 0 gives 255. Alpha 128 over a
            // red of 0 gives (32385 + 127) / 255 = 127.
            out[0] = uchar((qRed(in[x]) * alpha + 255 * (255 - alpha) + 127) / 255);
            out[1] = uchar((qGreen(in[x]) * alpha + 255 * (255 - alpha) + 127) / 255);
            out[2] = uchar((qBlue(in[x]) * alpha + 255 * (255 - alpha) + 127) / 255);
        }
    }
    return image;
}

QImage decodeWithQt(const QString &path, QString &damage, QByteArray &iccProfile)
{
    // Qt's own limit, in megabytes, raised to what the pixel cap allows at
    // four bytes a pixel; a setting of the whole process, made once.
    static std::once_flag limitSet;
    std::call_once(limitSet, [] {
        // The limit is rounded down to whole megabytes, so the + 1 keeps it at or above the cap.
        // call_once matters because the setting holds for the whole process.
        QImageReader::setAllocationLimit(int(kMaxPicturePixels * 4 / (1024 * 1024)) + 1);
    });
    QFile file;
    QImageReader reader;
    setReaderFile(reader, file, path);
    reader.setAutoTransform(true); // a TIFF's orientation
    const QSize size = reader.size();
    // When the size cannot be told before reading, only the check after reading applies.
    if (size.isValid())
        checkPixelCap(path, size.width(), size.height());
    QImage picture;
    if (!reader.read(&picture))
        throwInvalidPicture(path, reader.errorString());
    // The picture that was read, after its orientation is applied, is checked again whatever the
    // header said.
    checkPixelCap(path, picture.width(), picture.height());
    damage = pictureFileDamage(path);
    if (picture.colorSpace().isValid())
        iccProfile = checkedIccProfile(picture.colorSpace().iccProfile());
    if (picture.hasAlphaChannel())
        return overWhite(picture);
    picture = picture.convertToFormat(QImage::Format_RGB888);
    if (picture.isNull())
        throw Failure(ErrorNumber::OutOfMemory, QStringLiteral("Out of memory"));
    return picture;
}

} // namespace

void setReaderFile(QImageReader &reader, QFile &file, const QString &path)
{
    // Other paths are opened into the caller's file. If that open fails, the reader has no device
    // and its read fails. The format comes from the lower-cased suffix.
    if (!holdsKeptBytes(path)) {
        reader.setFileName(path);
        return;
    }
    if (openForReading(file, path))
        reader.setDevice(&file);
    reader.setFormat(QFileInfo(path).suffix().toLower().toLatin1());
}

QStringList readablePictureExtensions()
{
    QStringList extensions = {
        QStringLiteral("bmp"), QStringLiteral("jpg"),  QStringLiteral("jpeg"),
        QStringLiteral("jpe"), QStringLiteral("jfif"), QStringLiteral("gif"),
        QStringLiteral("png"), QStringLiteral("heic"), QStringLiteral("heif"),
        QStringLiteral("hif"), QStringLiteral("avif"),
    };
    // Formats Qt can read are added after the fixed list, lower-cased, with no duplicates.
    for (const QByteArray &format : QImageReader::supportedImageFormats()) {
        const QString extension = QString::fromLatin1(format).toLower();
        if (!extensions.contains(extension))
            extensions.append(extension);
    }
    return extensions;
}

QImage loadPicture(const QString &path, QString *damage, QByteArray *iccProfile)
{
    QString found;
    QByteArray profile;
    QImage image;
    if (const std::unique_ptr<PictureSource> source = openPictureSource(path)) {
        profile = source->iccProfile();
        image = readWhole(*source, path, found);
    } else {
        image = decodeWithQt(path, found, profile);
    }
    // Both outputs are optional; a null pointer is skipped.
    if (damage)
        *damage = found;
    if (iccProfile)
        *iccProfile = profile;
    return image;
}

} // namespace tessarine
