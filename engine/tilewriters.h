#pragma once

// The two tile writers. Each takes a cell picture (any QImage, normally a
// view from TileCutter) and the full tile path, stores the picture at its own
// size, and replaces an existing file of that name. Both write through a
// temporary file that is moved over the final name, so a failed save never
// leaves a truncated tile behind.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>

namespace tessarine {

// A 24-bit bottom-up Windows bitmap. Throws Failure when the file cannot be
// written or the picture is empty.
void SaveBMP(const QImage &cell, const QString &path);

// The BMP file's bytes for cell, as SaveBMP writes them.
QByteArray encodeBMP(const QImage &cell);

// JPEG status numbers reported by SaveJPG after "Cannot save the image. GDI+
// Error:". Our own table, numbered like the classic imaging status codes:
namespace JpegStatus {
inline constexpr int Ok = 0;
inline constexpr int EncoderFailed = 1;     // the encoder refused the picture or stopped
inline constexpr int InvalidParameter = 2;  // empty cell picture
inline constexpr int OutOfMemory = 3;       // the encoder could not be started
inline constexpr int FileError = 7;         // the file could not be created, written or moved into place
} // namespace JpegStatus

// A baseline JFIF file at the given quality (4:2:0 chroma subsampling;
// quality values above 100 are taken as 100). Throws Failure 5 "Cannot save
// the image. GDI+ Error:" + status from the table above.
void SaveJPG(const QImage &cell, const QString &path, std::uint8_t quality);

// The JPEG bytes of cell; on failure returns an empty array and sets status.
QByteArray encodeJPG(const QImage &cell, std::uint8_t quality, int &status);

} // namespace tessarine
