#include "engine/decode/picturemeta.h"

#include <QtEndian>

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

void placeTurnedRows(QImage &shown, const StoredPicture &picture, const StoredBand &band)
{
    const auto [width, height, orientation] = picture;
    const unsigned char *rows = band.rows;
    const std::ptrdiff_t stride = band.stride;
    const int first = band.first;
    const int count = band.count;
    const int red = band.channels == ChannelOrder::RedFirst ? 0 : 2;
    const int blue = 2 - red;
    if (!swapsSides(orientation)) {
        // A stored row stays a row, perhaps lower down and mirrored.
        const bool flipped = orientation == 3 || orientation == 4;
        const bool mirrored = orientation == 2 || orientation == 3;
        for (int i = 0; i < count; ++i) {
            const int y = first + i;
            const unsigned char *in = rows + i * stride;
            uchar *out = shown.scanLine(flipped ? height - 1 - y : y);
            for (int x = 0; x < width; ++x, in += 3) {
                uchar *pixel = out + 3 * (mirrored ? width - 1 - x : x);
                pixel[0] = in[red];
                pixel[1] = in[1];
                pixel[2] = in[blue];
            }
        }
        return;
    }
    // A stored row becomes a column: 5 and 8 keep its place from the left,
    // 6 and 7 count it from the right; 5 and 6 run it downwards, 7 and 8
    // upwards. Column by column of the band, so that the band's pixels of
    // one stored column land side by side in one shown row.
    const bool fromLeft = orientation == 5 || orientation == 8;
    const bool upwards = orientation == 7 || orientation == 8;
    for (int x = 0; x < width; ++x) {
        uchar *out = shown.scanLine(upwards ? width - 1 - x : x);
        const unsigned char *in = rows + 3 * x;
        for (int i = 0; i < count; ++i, in += stride) {
            const int y = first + i;
            uchar *pixel = out + 3 * (fromLeft ? y : height - 1 - y);
            pixel[0] = in[red];
            pixel[1] = in[1];
            pixel[2] = in[blue];
        }
    }
}

} // namespace tessarine
