/*
 * Picks a decoder for a picture file from its first 16 bytes and opens it, turning each problem
 * into a Failure with its error number. It also judges whether a width and height are within the
 * pixel cap.
 */
#include "engine/decode/picturesource.h"

#include "core/errortrap.h"
#include "core/paths.h"
#include "engine/decode/bmpsource.h"
#include "engine/decode/gifsource.h"
#include "engine/decode/heifsource.h"
#include "engine/decode/jpegsource.h"
#include "engine/decode/pictureloader.h"
#include "engine/decode/pngsource.h"

#include <QFile>

#include <cstring>

namespace tessarine {

void throwInvalidPicture(const QString &path, const QString &reason)
{
    throw Failure(ErrorNumber::InvalidPicture,
                  QStringLiteral("Invalid picture: ") + path + QStringLiteral(" (") + reason
                      + QLatin1Char(')'));
}

QString pictureSizeProblem(qint64 width, qint64 height)
{
    if (width <= 0 || height <= 0)
        return QStringLiteral("it has no pixels");
    // A width over 0x7fffffff / 4 or a height over 0x7fffffff is refused as well. At 20000 x 20000
    // the picture has exactly 400,000,000 pixels and passes, while 20000 x 20001 is refused as
    // more than 400 megapixels.
    if (width * height > kMaxPicturePixels || width > 0x7fffffff / 4 || height > 0x7fffffff)
        return QStringLiteral("%1 x %2 pixels is more than the limit of %3 megapixels")
            .arg(width)
            .arg(height)
            .arg(kMaxPicturePixels / 1'000'000);
    return {};
}

void checkPixelCap(const QString &path, qint64 width, qint64 height)
{
    const QString problem = pictureSizeProblem(width, height);
    if (!problem.isEmpty())
        throwInvalidPicture(path, problem);
}

namespace {

enum class Kind { Other, Jpeg, Png, Gif, Bmp, Heif };

Kind kindOf(const char *magic, qint64 size)
{
    // A signature counts only when at least its length of bytes was read, so a file shorter than a
    // signature never matches it.
    const auto starts = [&](const char *with, qint64 length) {
        return size >= length && std::memcmp(magic, with, std::size_t(length)) == 0;
    };
    if (starts("\xff\xd8\xff", 3))
        return Kind::Jpeg;
    if (starts("\x89PNG\r\n\x1a\n", 8))
        return Kind::Png;
    if (starts("GIF87a", 6) || starts("GIF89a", 6))
        return Kind::Gif;
    if (starts("BM", 2))
        return Kind::Bmp;
    if (HeifSource::isHeif(reinterpret_cast<const unsigned char *>(magic), int(size)))
        return Kind::Heif;
    return Kind::Other;
}

template<typename Source>
std::unique_ptr<PictureSource> opened(std::unique_ptr<Source> source, const QString &path)
{
    QString failure;
    if (!source->open(path, failure))
        throwInvalidPicture(path, failure);
    return source;
}

} // namespace

std::unique_ptr<PictureSource> openPictureSource(const QString &path)
{
    // Existence is checked before opening, so a missing file gives 53 and not 70.
    if (!IsExistingFile(path))
        throw Failure(ErrorNumber::FileNotFound, QStringLiteral("File not found: ") + path);
    QFile file;
    if (!openForReading(file, path))
        throw Failure(ErrorNumber::PermissionDenied, QStringLiteral("Permission denied: ") + path);
    // Zeroing the buffer leaves the bytes past a short read at a known value.
    char magic[16] = {};
    const Kind kind = kindOf(magic, file.read(magic, sizeof magic));
    file.close();
    switch (kind) {
    case Kind::Jpeg: {
        auto reader = std::make_unique<JpegBandReader>();
        // JpegBandReader reports its reason through openFailure. An empty reason is replaced by
        // kUnreadableFile.
        if (!reader->open(path))
            throwInvalidPicture(path,
                                reader->openFailure().isEmpty() ? QLatin1String(kUnreadableFile)
                                                                : reader->openFailure());
        return reader;
    }
    case Kind::Png: return opened(std::make_unique<PngSource>(), path);
    case Kind::Gif: return opened(std::make_unique<GifSource>(), path);
    case Kind::Bmp: return opened(std::make_unique<BmpSource>(), path);
    case Kind::Heif: return opened(std::make_unique<HeifSource>(), path);
    case Kind::Other: break;
    }
    // Null sends the file on to Qt's image readers.
    return nullptr;
}

} // namespace tessarine
