#pragma once

// The status numbers a failed JPEG, PNG or WebP tile reports after "Cannot
// save the image. GDI+ Error:" (a BMP tile's failure reads as the file
// writer words it). Our own table, numbered like the classic imaging status
// codes; the encoders of wholetile.h turn them into the tile's Failure.

namespace tessarine {

namespace JpegStatus {
inline constexpr int Ok = 0;
inline constexpr int EncoderFailed = 1; // the encoder refused the picture or stopped
inline constexpr int InvalidParameter = 2; // empty cell picture
inline constexpr int OutOfMemory = 3; // the encoder could not be started
inline constexpr int FileError = 7; // the file could not be created, written or moved into place
} // namespace JpegStatus

} // namespace tessarine
