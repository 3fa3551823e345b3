#include "engine/decode/picturemeta.h"

#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tessarine {

int exifOrientation(const unsigned char *data, std::size_t size)
{
    if (!data || size < 8)
        return 1;
    bool little;
    if (std::memcmp(data, "II*\0", 4) == 0)
        little = true;
    else if (std::memcmp(data, "MM\0*", 4) == 0)
        little = false;
    else
        return 1;
    const auto u16 = [&](std::size_t at) -> unsigned {
        return little ? qFromLittleEndian<quint16>(data + at) : qFromBigEndian<quint16>(data + at);
    };
    const auto u32 = [&](std::size_t at) -> quint32 {
        return little ? qFromLittleEndian<quint32>(data + at) : qFromBigEndian<quint32>(data + at);
    };
    const quint32 directory = u32(4);
    if (directory < 8 || directory > size - 2)
        return 1;
    const unsigned entries = u16(directory);
    for (unsigned i = 0; i < entries; ++i) {
        const std::size_t entry = std::size_t(directory) + 2 + std::size_t(i) * 12;
        if (entry + 12 > size)
            return 1;
        if (u16(entry) != 0x0112)
            continue;
        // A SHORT, one of it, held in the entry itself.
        if (u16(entry + 2) != 3 || u32(entry + 4) != 1)
            return 1;
        const unsigned value = u16(entry + 8);
        return value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

QByteArray checkedIccProfile(const QByteArray &profile)
{
    if (profile.size() < 128)
        return {};
    const auto *bytes = reinterpret_cast<const unsigned char *>(profile.constData());
    if (qFromBigEndian<quint32>(bytes) != quint32(profile.size())
        || std::memcmp(bytes + 36, "acsp", 4) != 0)
        return {};
    return profile;
}

QSize shownSize(int width, int height, int orientation)
{
    return swapsSides(orientation) ? QSize(height, width) : QSize(width, height);
}

namespace {

// One pixel from a decoded row (red first or blue first) to a shown one (red
// first).
template<bool RedFirst>
inline void putPixel(uchar *out, const unsigned char *in)
{
    out[0] = in[RedFirst ? 0 : 2];
    out[1] = in[1];
    out[2] = in[RedFirst ? 2 : 0];
}

// A stored row stays a row, perhaps lower down and mirrored.
template<bool RedFirst>
void placeRows(const ShownWindow &shown, const StoredPicture &picture, const StoredBand &stored)
{
    const auto [width, height, orientation] = picture;
    const auto [rows, stride, first, count, channels] = stored;
    const bool flipped = orientation == 3 || orientation == 4;
    const bool mirrored = orientation == 2 || orientation == 3;
    for (int i = 0; i < count; ++i) {
        const int y = first + i;
        const unsigned char *in = rows + i * stride;
        uchar *out = shown.pixels
            + std::ptrdiff_t((flipped ? height - 1 - y : y) - shown.y) * shown.stride;
        if (mirrored) {
            out += std::ptrdiff_t(width - 1) * 3;
            for (int x = 0; x < width; ++x, in += 3, out -= 3)
                putPixel<RedFirst>(out, in);
        } else {
            for (int x = 0; x < width; ++x, in += 3, out += 3)
                putPixel<RedFirst>(out, in);
        }
    }
}

// One pixel as putPixel puts it, moved as four bytes: the byte after it in
// `in` must be readable, and the one after it in `out` is overwritten.
template<bool RedFirst>
inline void putPixelWide(uchar *out, const unsigned char *in)
{
    std::uint32_t value;
    std::memcpy(&value, in, 4);
    if constexpr (!RedFirst) // the first and third bytes change places
        value = (value & 0xff00ff00u) | ((value >> 16) & 0xffu) | ((value & 0xffu) << 16);
    std::memcpy(out, &value, 4);
}

// A stored row becomes a column: 5 and 8 keep its place from the left, 6 and
// 7 count it from the right; 5 and 6 run it downwards, 7 and 8 upwards. The
// band is turned a square of kBlock x kBlock pixels at a time in a small
// buffer that stays in the cache; each of the square's shown rows is then
// written whole, a few stores where one pixel at a time would take 48 (the
// stores, not the reads, set the pace: every line of the shown picture is
// new to the cache). The square's rows are filled from their left end, a
// pixel at a time as four bytes (a third less time than three single
// bytes); only the last pixel of a stored row, which may end the band's
// memory, is moved byte by byte.
template<bool RedFirst>
void placeColumns(const ShownWindow &shown, const StoredPicture &picture, const StoredBand &stored)
{
    const auto [width, height, orientation] = picture;
    const auto [rows, stride, first, count, channels] = stored;
    constexpr int kBlock = 16;
    const bool fromLeft = orientation == 5 || orientation == 8;
    const bool upwards = orientation == 7 || orientation == 8;
    unsigned char square[kBlock][kBlock * 3 + 1];
    uchar *out[kBlock];
    // The shown row that stored column x becomes (the width is named anew: a
    // lambda cannot take a structured binding in every compiler).
    const auto rowOf = [&shown, upwards, last = width - 1](int x) {
        return shown.pixels + std::ptrdiff_t((upwards ? last - x : x) - shown.y) * shown.stride;
    };
    for (int x0 = 0; x0 < width; x0 += kBlock) {
        const int columns = std::min(kBlock, width - x0);
        const int wide = x0 + columns < width ? columns : columns - 1;
        for (int b = 0; b < columns; ++b)
            out[b] = rowOf(x0 + b);
        // The lines the next column of squares writes, and the stored pixels
        // the one after it reads, are asked for now, so that they arrive while
        // this one is turned (without it, half the time goes in waiting for
        // them: a band's rows are too many streams for the processor to
        // foresee).
        const int ahead = std::min(kBlock, width - x0 - columns);
        const int firstLeft = (fromLeft ? first : height - first - count) - shown.x;
        for (int b = 0; b < ahead; ++b) {
            const uchar *row = rowOf(x0 + kBlock + b) + 3 * std::ptrdiff_t(firstLeft);
            for (int byte = 0; byte < 3 * count; byte += 64)
                __builtin_prefetch(row + byte, 1);
            __builtin_prefetch(row + std::ptrdiff_t(3) * count - 1, 1);
        }
        if (x0 + 2 * kBlock < width)
            for (int i = 0; i < count; ++i)
                __builtin_prefetch(rows + std::ptrdiff_t(i) * stride
                                   + std::ptrdiff_t(3) * (x0 + 2 * kBlock));
        for (int i0 = 0; i0 < count; i0 += kBlock) {
            const int band = std::min(kBlock, count - i0);
            for (int at = 0; at < band; ++at) {
                const int i = fromLeft ? at : band - 1 - at;
                const unsigned char *in = rows + std::ptrdiff_t(i0 + i) * stride
                    + std::ptrdiff_t(3) * x0;
                for (int b = 0; b < wide; ++b)
                    putPixelWide<RedFirst>(square[b] + std::ptrdiff_t(3) * at,
                                           in + std::ptrdiff_t(3) * b);
                if (wide < columns)
                    putPixel<RedFirst>(square[wide] + std::ptrdiff_t(3) * at,
                                       in + std::ptrdiff_t(3) * wide);
            }
            // The shown column of the square's leftmost pixel.
            const int left = (fromLeft ? first + i0 : height - first - i0 - band) - shown.x;
            for (int b = 0; b < columns; ++b)
                std::memcpy(out[b] + 3 * std::ptrdiff_t(left), square[b], 3 * std::size_t(band));
        }
    }
}

} // namespace

void placeTurnedRows(QImage &shown, const StoredPicture &picture, const StoredBand &band)
{
    placeTurnedRows({.pixels = shown.bits(), .stride = shown.bytesPerLine()}, picture, band);
}

void placeTurnedRows(const ShownWindow &shown, const StoredPicture &picture, const StoredBand &band)
{
    const bool redFirst = band.channels == ChannelOrder::RedFirst;
    const auto place = swapsSides(picture.orientation)
        ? (redFirst ? placeColumns<true> : placeColumns<false>)
        : (redFirst ? placeRows<true> : placeRows<false>);
    place(shown, picture, band);
}

} // namespace tessarine
