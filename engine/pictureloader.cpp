#include "pictureloader.h"

#include "errortrap.h"
#include "paths.h"
#include "picturecheck.h"

#include <QFile>
#include <QImageReader>

#include <turbojpeg.h>

namespace tessarine {

namespace {

[[noreturn]] void invalidPicture(const QString &path, const QString &reason)
{
    throw Failure(ErrorNumber::InvalidPicture,
                  QStringLiteral("Invalid picture: ") + path + QStringLiteral(" (") + reason
                      + QLatin1Char(')'));
}

void checkPixelCap(const QString &path, qint64 width, qint64 height)
{
    if (width <= 0 || height <= 0)
        invalidPicture(path, QStringLiteral("it has no pixels"));
    if (width * height > kMaxPicturePixels || width > 0x7fffffff / 4 || height > 0x7fffffff)
        invalidPicture(path, QStringLiteral("%1 x %2 pixels is more than the limit of %3 megapixels")
                                 .arg(width)
                                 .arg(height)
                                 .arg(kMaxPicturePixels / 1'000'000));
}

QImage allocate(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    if (image.isNull())
        throw Failure(ErrorNumber::OutOfMemory, QStringLiteral("Out of memory"));
    return image;
}

struct TjDecompressor
{
    tjhandle handle = tjInitDecompress();
    ~TjDecompressor()
    {
        if (handle)
            tjDestroy(handle);
    }
};

bool looksLikeJpeg(const uchar *data, qint64 size)
{
    return size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff;
}

// Decodes with libjpeg-turbo; a null image means "let Qt's reader try" (a
// colour space TurboJPEG cannot turn into RGB, such as CMYK).
QImage decodeJpeg(const QString &path, const uchar *data, qint64 size, QString &damage)
{
    TjDecompressor decompressor;
    if (!decompressor.handle)
        throw Failure(ErrorNumber::OutOfMemory, QStringLiteral("Out of memory"));
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(decompressor.handle, data, static_cast<unsigned long>(size), &width,
                            &height, &subsampling, &colorspace)
        != 0)
        invalidPicture(path, QString::fromUtf8(tjGetErrorStr2(decompressor.handle)));
    // The header reader stops without a size when the data (or the file) ends
    // before the picture's own header.
    if (width == 0 && height == 0)
        invalidPicture(path, QStringLiteral("the file ends before its picture begins"));
    checkPixelCap(path, width, height);
    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK)
        return {};
    QImage image = allocate(width, height);
    if (tjDecompress2(decompressor.handle, data, static_cast<unsigned long>(size), image.bits(),
                      width, int(image.bytesPerLine()), height, TJPF_RGB, 0)
        != 0) {
        const QString reason = QString::fromUtf8(tjGetErrorStr2(decompressor.handle));
        if (tjGetErrorCode(decompressor.handle) != TJERR_WARNING)
            invalidPicture(path, reason);
        damage = reason; // damaged data decodes as far as it goes
    }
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
    // four bytes a pixel.
    QImageReader::setAllocationLimit(int(kMaxPicturePixels * 4 / (1024 * 1024)) + 1);
    QImageReader reader(path);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (size.isValid())
        checkPixelCap(path, size.width(), size.height());
    QImage picture;
    if (!reader.read(&picture))
        invalidPicture(path, reader.errorString());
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

QImage loadPicture(const QString &path, QString *damage)
{
    if (!IsExistingFile(path))
        throw Failure(ErrorNumber::FileNotFound, QStringLiteral("File not found: ") + path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(ErrorNumber::PermissionDenied, QStringLiteral("Permission denied: ") + path);
    QString found;
    QImage image;
    uchar header[3] = {};
    const qint64 headerSize = file.peek(reinterpret_cast<char *>(header), 3);
    if (looksLikeJpeg(header, headerSize)) {
        qint64 size = file.size();
        const uchar *data = size > 0 ? file.map(0, size) : nullptr;
        QByteArray contents;
        if (!data) { // a file that cannot be mapped is read whole
            contents = file.readAll();
            data = reinterpret_cast<const uchar *>(contents.constData());
            size = contents.size();
        }
        image = decodeJpeg(path, data, size, found);
    }
    if (image.isNull()) {
        file.close();
        image = decodeWithQt(path, found);
    }
    if (damage)
        *damage = found;
    return image;
}

} // namespace tessarine
