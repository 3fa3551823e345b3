#include "engine/pictureloader.h"

#include "core/errortrap.h"
#include "core/paths.h"
#include "engine/picturecheck.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include "engine/stream/picturesource.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace tessarine {

namespace {

QImage allocate(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    if (image.isNull())
        throw Failure(ErrorNumber::OutOfMemory, QStringLiteral("Out of memory"));
    return image;
}

// Every row of a picture source, in one picture.
QImage readWhole(PictureSource &source, const QString &path, QString &damage)
{
    QImage image = allocate(source.width(), source.height());
    const bool redFirst = source.decodeRedFirst();
    constexpr int kBand = 64;
    for (int y = 0; y < image.height(); y += kBand) {
        const int count = std::min(kBand, image.height() - y);
        if (!source.readRows(image.scanLine(y), image.bytesPerLine(), count))
            throwInvalidPicture(path, source.errorText());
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
            out[0] = uchar((qRed(in[x]) * alpha + 255 * (255 - alpha) + 127) / 255);
            out[1] = uchar((qGreen(in[x]) * alpha + 255 * (255 - alpha) + 127) / 255);
            out[2] = uchar((qBlue(in[x]) * alpha + 255 * (255 - alpha) + 127) / 255);
        }
    }
    return image;
}

QImage decodeWithQt(const QString &path, QString &damage)
{
    // Qt's own limit, in megabytes, raised to what the pixel cap allows at
    // four bytes a pixel; a setting of the whole process, made once.
    static std::once_flag limitSet;
    std::call_once(limitSet, [] {
        QImageReader::setAllocationLimit(int(kMaxPicturePixels * 4 / (1024 * 1024)) + 1);
    });
    QFile file;
    QImageReader reader;
    setReaderFile(reader, file, path);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (size.isValid())
        checkPixelCap(path, size.width(), size.height());
    QImage picture;
    if (!reader.read(&picture))
        throwInvalidPicture(path, reader.errorString());
    checkPixelCap(path, picture.width(), picture.height());
    damage = pictureFileDamage(path);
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
    if (!holdsKeptBytes(path)) {
        reader.setFileName(path);
        return;
    }
    if (openForReading(file, path))
        reader.setDevice(&file);
    reader.setFormat(QFileInfo(path).suffix().toLower().toLatin1());
}

QImage loadPicture(const QString &path, QString *damage)
{
    QString found;
    QImage image;
    if (const std::unique_ptr<PictureSource> source = openPictureSource(path)) {
        image = readWhole(*source, path, found);
    } else {
        image = decodeWithQt(path, found);
    }
    if (damage)
        *damage = found;
    return image;
}

} // namespace tessarine
