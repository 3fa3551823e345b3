#pragma once

// What the tests make and read on the spot: small pictures, files written and
// read back, the pieces of PNG and JPEG files put together by hand.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace fixtures {

// Every pixel different (for pictures up to 256 x 256): red = x, green = y,
// three bytes a pixel.
QImage pattern(int width, int height);

// A 32-bit picture whose every pixel differs from its neighbours in every
// channel, so a shifted or wrong cell shows; unlike pattern() its colours
// repeat across a large picture. The hostile files are made of it.
QImage mixedPattern(int width, int height);

// A picture whose every pixel differs from its neighbours, of any size.
QImage grain(int width, int height, quint32 seed);

bool save(const QImage &image, const QString &path, const char *format = nullptr);

// Writes the file whole; false when it could not.
[[nodiscard]] bool writeFile(const QString &path, const QByteArray &bytes);

// The file's bytes; a missing file reads as "<missing>", which no picture,
// page or empty file equals.
QByteArray readFile(const QString &path);

// Every file a folder holds, hidden ones and dangling links included, sorted
// by name: what a run leaves behind, temporary files too.
QStringList filesIn(const QString &folder);

// CRC-32 as PNG chunks use it.
quint32 crc32(const QByteArray &bytes);

// A PNG chunk: length, type, data and CRC, for PNG files made by hand.
QByteArray pngChunk(const char *type, const QByteArray &data);

// Writes the lowest `size` bytes of value at `at`, most significant first.
void putBigEndian(QByteArray &bytes, qsizetype at, quint32 value, int size);

// An EXIF block ("Exif\0\0" and a TIFF structure) whose first directory holds
// a resolution entry and then the orientation.
QByteArray exif(int orientation, bool bigEndian);

// A JPEG of rgb written through libjpeg at quality 92, with an EXIF block, an
// ICC profile (pieced into APP2 markers by libjpeg) and a raw APP2 marker,
// each if given.
QByteArray jpegFile(const QImage &rgb, const QByteArray &exifBlock, const QByteArray &profile,
                    const QByteArray &rawApp2 = {});

// A JPEG of rgb written through libjpeg at quality 90 with the given sampling
// factors per component (h, v pairs); four pairs make a CMYK file.
QByteArray jpegWithSampling(const QImage &rgb, const std::vector<std::pair<int, int>> &factors);

// A PNG of picture (as Qt writes it) with chunks put in after its header.
QByteArray pngWith(const QImage &picture, const QByteArray &chunks);

// The picture as three bytes a pixel, without a colour space.
QImage asRgb(const QImage &image);

} // namespace fixtures
