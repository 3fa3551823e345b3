#include "engine/decode/pictureloader.h"

#include "core/errortrap.h"
#include "core/paths.h"
#include "engine/decode/picturecheck.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include "engine/decode/picturemeta.h"
#include "engine/decode/picturesource.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tessarine {

namespace {

// The pixels of pictures loaded whole, kept for the next picture of the same
// size: a list of photographs from one camera is then decoded into memory
// that is mapped already (a new mapping costs a page fault for every 4 KiB
// the decoder writes, a tenth of the run's time on a list of small JPEGs).
class PixelPool
{
public:
    static PixelPool &instance()
    {
        static PixelPool *pool = new PixelPool; // outlives every picture, even at exit
        return *pool;
    }

    // A buffer of `bytes` bytes after a header of its own, or null.
    unsigned char *take(std::size_t bytes)
    {
        {
            const std::lock_guard lock(m_mutex);
            for (auto it = m_free.begin(); it != m_free.end(); ++it) {
                if (sizeOf(*it) == bytes) {
                    unsigned char *block = *it;
                    m_free.erase(it);
                    m_kept -= bytes;
                    return block + kHeader;
                }
            }
        }
        auto *block = static_cast<unsigned char *>(std::malloc(kHeader + bytes));
        if (!block)
            return nullptr;
        std::memcpy(block, &bytes, sizeof bytes);
        return block + kHeader;
    }

    static void give(void *pixels)
    {
        instance().keep(static_cast<unsigned char *>(pixels) - kHeader);
    }

    static constexpr std::size_t kLargest = std::size_t(64) << 20;

private:
    static constexpr std::size_t kHeader = 64; // keeps the pixels aligned as malloc's
    static constexpr std::size_t kMostKept = std::size_t(96) << 20;

    static std::size_t sizeOf(const unsigned char *block)
    {
        std::size_t bytes;
        std::memcpy(&bytes, block, sizeof bytes);
        return bytes;
    }

    void keep(unsigned char *block)
    {
        const std::size_t bytes = sizeOf(block);
        {
            const std::lock_guard lock(m_mutex);
            if (m_kept + bytes <= kMostKept) {
                m_free.push_back(block);
                m_kept += bytes;
                return;
            }
        }
        std::free(block);
    }

    std::mutex m_mutex;
    std::vector<unsigned char *> m_free;
    std::size_t m_kept = 0;
};

QImage allocate(int width, int height)
{
    const qsizetype rowBytes = (qsizetype(width) * 3 + 3) & ~qsizetype(3); // as QImage pads
    const std::size_t bytes = std::size_t(rowBytes) * std::size_t(std::max(height, 0));
    if (width > 0 && height > 0 && bytes <= PixelPool::kLargest) {
        if (unsigned char *pixels = PixelPool::instance().take(bytes)) {
            QImage image(pixels, width, height, rowBytes, QImage::Format_RGB888, PixelPool::give,
                         pixels);
            if (!image.isNull())
                return image;
            PixelPool::give(pixels);
        }
    }
    QImage image(width, height, QImage::Format_RGB888);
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
    QImage image = allocate(shownSize(width, height, orientation).width(),
                            shownSize(width, height, orientation).height());
    const bool redFirst = source.decodeRedFirst();
    constexpr int kBand = 64;
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * 3;
    const auto band = std::make_unique_for_overwrite<unsigned char[]>(std::size_t(stride) * kBand);
    for (int y = 0; y < height; y += kBand) {
        const int count = std::min(kBand, height - y);
        if (!source.readRows(band.get(), stride, count))
            throwInvalidPicture(path, source.errorText());
        placeTurnedRows(image, {width, height, orientation},
                        {.rows = band.get(),
                         .stride = stride,
                         .first = y,
                         .count = count,
                         .channels = redFirst ? ChannelOrder::RedFirst : ChannelOrder::BlueFirst});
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

QImage decodeWithQt(const QString &path, QString &damage, QByteArray &iccProfile)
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
    reader.setAutoTransform(true); // a TIFF's orientation
    const QSize size = reader.size();
    if (size.isValid())
        checkPixelCap(path, size.width(), size.height());
    QImage picture;
    if (!reader.read(&picture))
        throwInvalidPicture(path, reader.errorString());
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
    for (const QByteArray &format : QImageReader::supportedImageFormats()) {
        const QString extension = QString::fromLatin1(format).toLower();
        if (!extensions.contains(extension))
            extensions.append(extension);
    }
    return extensions;
}

LoadedPicture loadPicture(const QString &path)
{
    LoadedPicture loaded;
    if (const std::unique_ptr<PictureSource> source = openPictureSource(path)) {
        loaded.iccProfile = source->iccProfile();
        loaded.picture = readWhole(*source, path, loaded.damage);
    } else {
        loaded.picture = decodeWithQt(path, loaded.damage, loaded.iccProfile);
    }
    return loaded;
}

} // namespace tessarine
