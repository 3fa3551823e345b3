#pragma once

// Loading the picture to cut. JPEG, PNG, GIF, BMP and HEIC/HEIF/AVIF files
// are read whole through their picture sources (picturesource.h), the very
// rows a split that streams them is given; every other format through Qt's
// image readers (WebP, TIFF and more where the image-format plugins are
// installed). The result is
// always 24-bit RGB (QImage::Format_RGB888); a picture with transparency is
// laid over white, as a browser shows it on a blank page.
//
// A picture larger than kMaxPicturePixels is refused from its header, before
// any pixel memory is taken.
//
// A picture is given as it is shown: turned and mirrored as its orientation
// (EXIF in JPEG and PNG, TIFF's own, HEIF's) says, so its width and height
// may be the stored ones swapped. Its colour profile, if it has one, comes
// with it unchanged; the pixels are the decoded values, not converted.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

QT_BEGIN_NAMESPACE
class QFile;
class QImageReader;
QT_END_NAMESPACE

namespace tessarine {

inline constexpr std::int64_t kMaxPicturePixels = 400'000'000;

// A decoded picture with what the loader found out about it.
struct LoadedPicture
{
    QImage picture;
    // What is wrong in the file in a few words, or empty for a whole picture.
    QString damage;
    // The picture's ICC profile, or empty.
    QByteArray iccProfile;
};

// Decodes the image file at path. Throws Failure: 53 when the file does not
// exist, 70 when it cannot be read, 481 when it is not a picture that can be
// decoded or is larger than the pixel cap, 7 when memory runs out.
//
// A damaged file that still decodes (a JPEG cut short or with corrupt data,
// a BMP or GIF that ends early) gives the picture as far as it decodes, the
// rest filled in by the decoder (white where the decoder is our own), and
// the damage in a few words.
LoadedPicture loadPicture(const QString &path);

// The file-name extensions of the formats loadPicture reads, in lower case
// without the dot: those with a decoder of their own here (JPEG, PNG, GIF,
// BMP, HEIC/HEIF, AVIF), then those Qt's image readers take on this machine.
QStringList readablePictureExtensions();

// Throws Failure 481, as loadPicture does before any pixel is decoded, when a
// picture shown at width x height in that format cannot be held whole in a
// QImage.
void checkWholeSize(const QString &path, int width, int height, QImage::Format format);

// Memory for `bytes` bytes of pixels, or null; free it with std::free. A
// large block is laid on 2 MiB pages where the kernel has them.
void *pixelMemory(std::size_t bytes);

// Points a Qt image reader at the file on path: by its name, or, for a path
// with kept bytes (core/paths.h), through file opened on its bytes, with the
// name's suffix as the format to try first.
void setReaderFile(QImageReader &reader, QFile &file, const QString &path);

} // namespace tessarine
