#pragma once

// A picture handed to the cutter a few rows at a time.
//
// Every format with a decoder of its own here (JPEG, PNG, GIF, BMP,
// HEIC/HEIF and AVIF) is read through one of these, both when a picture is
// cut while it is decoded and when it is loaded whole (the loader reads all
// its rows), so the pixels are the same either way. Rows come out as 24-bit
// blue, green, red pixels (the BMP byte order; every tile encoder reads it as
// well) unless requestRedFirst() turned them red first, top row first.
// Every byte of every row handed out comes from the file or from the white
// that stands for what the file leaves uncovered (transparency, skipped
// pixels), never from memory the decoder did not write.

#include "engine/channelorder.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>

namespace tessarine {

class PictureSource
{
public:
    virtual ~PictureSource() = default;

    virtual int width() const = 0;
    virtual int height() const = 0;

    // Decodes the next `count` rows into dest, rows `stride` bytes apart.
    // False on a failure that ends decoding (errorText() says what failed);
    // damage the decoder reads past is no failure (damageText() says what).
    virtual bool readRows(unsigned char *dest, std::ptrdiff_t stride, int count) = 0;
    virtual QString errorText() const = 0;

    // Reads the rest of the file, so that damage there is seen as well, then
    // lets go of it.
    virtual void finish() = 0;
    // What was wrong in the data decoded so far, in a few words, or an empty
    // text.
    virtual QString damageText() const = 0;

    // Asks for the rows in red, green, blue order instead, before the first
    // row is read; returns the order the rows will come in (red first when
    // the source can hand them so: the loader then need not swap them).
    virtual ChannelOrder requestRedFirst() { return ChannelOrder::BlueFirst; }

    // How the picture is to be shown: its EXIF orientation (1, as stored, to
    // 8), known once it is open. The rows come as stored; the loader turns
    // them.
    virtual int orientation() const { return 1; }
    // The ICC profile its pixel values are meant in, or an empty array (none,
    // or one that was damaged).
    virtual QByteArray iccProfile() const { return {}; }
};

// Opens the picture file at path with the source made for its format.
// Throws Failure as the loader does: 53 when the file does not exist, 70
// when it cannot be read, 481 when it is a picture of such a format that
// cannot be decoded (the reason in brackets) or is larger than the pixel cap.
// Returns null for a file of any other format (left to Qt's readers).
std::unique_ptr<PictureSource> openPictureSource(const QString &path);

// The reason given when a picture file cannot be opened or read at all.
inline constexpr char kUnreadableFile[] = "the file cannot be read";

// Throws the "Invalid picture: <path> (<reason>)" failure.
[[noreturn]] void throwInvalidPicture(const QString &path, const QString &reason);
// What keeps a picture of width x height from being loaded (no pixels, or
// more than the pixel cap), or an empty text.
QString pictureSizeProblem(qint64 width, qint64 height);
// Throws unless width x height is a size the loader takes (above 0, within
// the pixel cap).
void checkPixelCap(const QString &path, qint64 width, qint64 height);

} // namespace tessarine
