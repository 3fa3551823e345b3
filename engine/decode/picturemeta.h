#pragma once

// What a picture file says of how it is to be shown, beside its pixels: the
// turn its camera left it in (the EXIF orientation, 1 to 8) and the colour
// profile its pixel values are meant in (an ICC profile, kept as its bytes
// and handed on to the JPEG tiles unchanged).

#include "engine/channelorder.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <cstddef>

namespace tessarine {

// The orientation in an EXIF block (the TIFF structure that follows "Exif\0\0"
// in a JPEG's APP1 marker, or a PNG's eXIf chunk): tag 0x0112 of its first
// directory. 1 (as stored) when there is none, when the block is damaged, or
// when the value is not one of 1 to 8.
int exifOrientation(const unsigned char *data, std::size_t size);

// The profile when it looks like an ICC profile (a header of at least 128
// bytes whose length field is the profile's length and whose signature is
// "acsp"); an empty array otherwise, so that a damaged profile is dropped
// and the picture is still cut.
QByteArray checkedIccProfile(const QByteArray &profile);

// Orientations 5 to 8 turn the picture a quarter: its width and height swap.
inline bool swapsSides(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}
QSize shownSize(int width, int height, int orientation);

// A picture as it is stored: its size, and the orientation it is shown in.
struct StoredPicture
{
    int width = 0;
    int height = 0;
    int orientation = 1;
};

// A band of a picture's rows as they are stored.
struct StoredBand
{
    const unsigned char *rows = nullptr;
    std::ptrdiff_t stride = 0;
    int first = 0; // the stored row the band begins with
    int count = 0;
    ChannelOrder channels = ChannelOrder::BlueFirst;
};

// A part of the picture as shown, held in memory of its own: 24-bit, red
// first, its top left pixel at (x, y) of the shown picture, its rows `stride`
// bytes apart.
struct ShownWindow
{
    unsigned char *pixels = nullptr;
    std::ptrdiff_t stride = 0;
    int x = 0;
    int y = 0;
};

// Puts the band's rows where the picture's orientation shows them in `shown`
// (24-bit, red first, of shownSize(width, height, orientation)).
void placeTurnedRows(QImage &shown, const StoredPicture &picture, const StoredBand &band);
// The same into a window of the shown picture, which must hold every pixel
// the band's rows are shown at: a picture turned a quarter shows a stored
// row as a column of the whole height, any other as a row of the whole width.
void placeTurnedRows(const ShownWindow &shown, const StoredPicture &picture,
                     const StoredBand &band);

} // namespace tessarine
