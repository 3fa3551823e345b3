#include "engine/decode/pictureloader.h"

#include "core/errortrap.h"
#include "core/paths.h"
#include "engine/decode/picturecheck.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>

#include "engine/decode/picturemeta.h"
#include "engine/decode/picturesource.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/mman.h>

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
        auto *block = static_cast<unsigned char *>(pixelMemory(kHeader + bytes));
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
    } else if (width > 0 && height > 0) {
        if (void *pixels = pixelMemory(bytes)) {
            QImage image(
                static_cast<uchar *>(pixels), width, height, rowBytes, QImage::Format_RGB888,
                [](void *memory) { std::free(memory); }, pixels);
            if (!image.isNull())
                return image;
            std::free(pixels);
        }
    }
    QImage image(width, height, QImage::Format_RGB888);
    if (image.isNull())
        throw Failure(ErrorNumber::OutOfMemory, QStringLiteral("Out of memory"));
    return image;
}

// A turned picture: its rows are read a band at a time and each band is put
// where the orientation shows it, so the picture is in memory once. A band is
// turned on a thread of its own while the next one is decoded, so the turn
// costs next to no time beside the decoder.
QImage readTurned(PictureSource &source, const QString &path, QString &damage)
{
    const int orientation = source.orientation();
    const int width = source.width();
    const int height = source.height();
    const QSize shown = shownSize(width, height, orientation);
    QImage image = allocate(shown.width(), shown.height());
    const ChannelOrder channels = source.requestRedFirst();
    constexpr int kBand = 64;
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * 3;
    std::unique_ptr<unsigned char[]> bands[2];
    for (auto &band : bands)
        band = std::make_unique_for_overwrite<unsigned char[]>(std::size_t(stride) * kBand);
    std::future<void> placing;
    for (int y = 0, next = 0; y < height; y += kBand, next ^= 1) {
        const int count = std::min(kBand, height - y);
        unsigned char *band = bands[next].get();
        const bool read = source.readRows(band, stride, count);
        if (placing.valid())
            placing.get(); // the other band is free again
        if (!read)
            throwInvalidPicture(path, source.errorText());
        const auto place = [&image, band, stride, y, count, width, height, orientation, channels] {
            placeTurnedRows(
                image, {width, height, orientation},
                {.rows = band, .stride = stride, .first = y, .count = count, .channels = channels});
        };
        try {
            placing = std::async(std::launch::async, place);
        } catch (const std::system_error &) {
            place(); // no thread to be had: turned here, only slower
        }
    }
    if (placing.valid())
        placing.get();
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
    const bool redFirst = source.requestRedFirst() == ChannelOrder::RedFirst;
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
        constexpr std::int64_t megabyte = std::int64_t(1024) * 1024;
        QImageReader::setAllocationLimit(int(kMaxPicturePixels * 4 / megabyte) + 1);
    });
    QFile file;
    QImageReader reader;
    setReaderFile(reader, file, path);
    reader.setAutoTransform(true); // a TIFF's orientation
    const QSize size = reader.size();
    if (size.isValid()) {
        checkPixelCap(path, size.width(), size.height());
        // Qt reads it in a format of up to 32 bits a pixel, turned as shown.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        const QSize shown = turned ? size.transposed() : size;
        checkWholeSize(path, shown.width(), shown.height(), QImage::Format_ARGB32);
    }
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

// Large blocks go on 2 MiB pages: a picture turned a quarter is written down
// its columns, which on 4 KiB pages costs a page fault and a TLB miss every
// few pixels (a tenth of the time of a turned photograph).
void *pixelMemory(std::size_t bytes)
{
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    if (bytes < 2 * kHugePage)
        return std::malloc(bytes);
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void *memory = std::aligned_alloc(kHugePage, rounded);
    if (memory)
        madvise(memory, rounded, MADV_HUGEPAGE); // only advice: no harm if refused
    return memory;
}

void checkWholeSize(const QString &path, int width, int height, QImage::Format format)
{
    uchar none = 0;
    const qsizetype rowBytes =
        (qsizetype(width) * QImage::toPixelFormat(format).bitsPerPixel() + 31) / 32 * 4;
    if (width > 0 && height > 0 && QImage(&none, width, height, rowBytes, format).isNull())
        throwInvalidPicture(path,
                            QStringLiteral("at %1 x %2 pixels it is too wide or too tall "
                                           "to be loaded whole")
                                .arg(width)
                                .arg(height));
}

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
        const QSize shown = shownSize(source->width(), source->height(), source->orientation());
        checkWholeSize(path, shown.width(), shown.height(), QImage::Format_RGB888);
        loaded.iccProfile = source->iccProfile();
        loaded.picture = readWhole(*source, path, loaded.damage);
    } else {
        loaded.picture = decodeWithQt(path, loaded.damage, loaded.iccProfile);
    }
    return loaded;
}

} // namespace tessarine
