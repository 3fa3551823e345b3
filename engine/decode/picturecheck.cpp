#include "engine/decode/picturecheck.h"

#include "core/paths.h"

#include <QFile>
#include <QtEndian>

#include <array>
#include <cstdint>
#include <cstring>

namespace tessarine {

namespace {

std::uint32_t le16(const unsigned char *p)
{
    return qFromLittleEndian<quint16>(p);
}

std::uint32_t le32(const unsigned char *p)
{
    return qFromLittleEndian<quint32>(p);
}

// True when a run-length coded BMP's codes end before its last row.
bool bmpRunsEndEarly(const unsigned char *data, std::size_t size, std::size_t offset,
                     std::uint64_t rows, bool fourBit)
{
    std::size_t p = offset;
    std::uint64_t y = 0;
    while (y < rows) {
        if (p > size || size - p < 2)
            return true;
        const unsigned first = data[p], second = data[p + 1];
        p += 2;
        if (first > 0)
            continue; // a run of one value
        if (second == 0) { // end of row
            ++y;
        } else if (second == 1) { // end of picture
            return false;
        } else if (second == 2) { // move right and down
            if (size - p < 2)
                return true;
            y += data[p + 1];
            p += 2;
        } else { // that many pixels as they are, padded to a whole word
            const std::size_t bytes = fourBit ? (second + 1) / 2 : second;
            p += (bytes + 1) & ~std::size_t(1);
        }
    }
    return false;
}

QString bmpDamage(const unsigned char *data, std::size_t size)
{
    if (size < 26)
        return {};
    const std::uint32_t offset = le32(data + 10);
    const std::uint32_t headerSize = le32(data + 14);
    std::int64_t width = 0, height = 0;
    std::uint32_t bits = 0, compression = 0;
    if (headerSize == 12) {
        width = le16(data + 18);
        height = le16(data + 20);
        bits = le16(data + 24);
    } else if (headerSize >= 40 && size >= 54) {
        width = std::int32_t(le32(data + 18));
        height = std::int32_t(le32(data + 22));
        bits = le16(data + 28);
        compression = le32(data + 30);
    } else {
        return {};
    }
    if (width <= 0 || height == 0)
        return {};
    const std::uint64_t rows = std::uint64_t(height < 0 ? -height : height);
    switch (compression) {
    case 0: // plain rows
    case 3: // rows with bit-field masks
    case 6: {
        if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return {};
        // Each row is padded to a whole number of 32-bit words.
        const std::uint64_t stride = (std::uint64_t(width) * bits + 31) / 32 * 4;
        if (offset > size || rows > (size - offset) / stride)
            return QLatin1String(Damage::BmpRows);
        return {};
    }
    case 1: // 8-bit runs
    case 2: // 4-bit runs
        if (bmpRunsEndEarly(data, size, offset, rows, compression == 2))
            return QLatin1String(Damage::BmpRows);
        return {};
    default: return {};
    }
}

// The compressed data of a GIF picture: the data of its sub-blocks, read as
// one stream of codes, least significant bit first.
class GifCodes
{
public:
    GifCodes(const unsigned char *data, std::size_t size, std::size_t start)
        : m_data(data)
        , m_size(size)
        , m_pos(start)
    {
    }

    // False when the data ended first; fileEnded() then says whether the
    // file itself ended (rather than the picture's last sub-block).
    bool next(int bits, unsigned &code)
    {
        while (m_held < bits) {
            if (m_left == 0) {
                if (m_ended)
                    return false;
                if (m_pos >= m_size) {
                    m_ended = m_fileEnded = true;
                    return false;
                }
                m_left = m_data[m_pos++];
                if (m_left == 0) {
                    m_ended = true;
                    return false;
                }
            }
            if (m_pos >= m_size) {
                m_ended = m_fileEnded = true;
                return false;
            }
            m_bits |= std::uint32_t(m_data[m_pos++]) << m_held;
            m_held += 8;
            --m_left;
        }
        code = m_bits & ((1u << bits) - 1);
        m_bits >>= bits;
        m_held -= bits;
        return true;
    }

    bool fileEnded() const { return m_fileEnded; }

private:
    const unsigned char *m_data;
    std::size_t m_size;
    std::size_t m_pos;
    std::size_t m_left = 0; // bytes left in the current sub-block
    std::uint32_t m_bits = 0;
    int m_held = 0;
    bool m_ended = false;
    bool m_fileEnded = false;
};

// Follows a picture's codes, counting the pixels they stand for, until it
// has them all.
QString gifCodesDamage(GifCodes &codes, unsigned minimumBits, std::uint64_t pixelsWanted)
{
    if (minimumBits < 1 || minimumBits > 11)
        return QLatin1String(Damage::GifCorrupt);
    const unsigned clear = 1u << minimumBits;
    const unsigned end = clear + 1;
    constexpr unsigned kTableSize = 4096;
    std::array<std::uint32_t, kTableSize> length{}; // pixels per table entry
    for (unsigned i = 0; i < clear; ++i)
        length[i] = 1;
    unsigned next = clear + 2;
    int bits = int(minimumBits) + 1;
    bool havePrevious = false;
    unsigned previous = 0;
    std::uint64_t pixels = 0;
    unsigned code = 0;
    while (pixels < pixelsWanted) {
        if (!codes.next(bits, code))
            return QLatin1String(codes.fileEnded() ? Damage::GifEnds : Damage::GifShort);
        if (code == clear) {
            next = clear + 2;
            bits = int(minimumBits) + 1;
            havePrevious = false;
            continue;
        }
        if (code == end)
            return QLatin1String(Damage::GifShort);
        if (!havePrevious) {
            if (code > clear)
                return QLatin1String(Damage::GifCorrupt);
            pixels += 1;
        } else {
            if (code > next || (code == next && next >= kTableSize))
                return QLatin1String(Damage::GifCorrupt);
            // A code one past the table stands for the previous entry and its
            // own first pixel.
            pixels += code < next ? length[code] : length[previous] + 1;
            if (next < kTableSize) {
                length[next] = length[previous] + 1;
                ++next;
                if (next == (1u << bits) && bits < 12)
                    ++bits;
            }
        }
        havePrevious = true;
        previous = code;
    }
    return {};
}

QString gifDamage(const unsigned char *data, std::size_t size)
{
    if (size < 13)
        return {};
    const auto colourTable = [](unsigned flags) -> std::size_t {
        return flags & 0x80 ? std::size_t(3) << ((flags & 7) + 1) : 0;
    };
    std::size_t p = 13 + colourTable(data[10]);
    // The blocks before the first picture; the file has been decoded, so a
    // file ending here has no picture and has been refused already.
    while (p < size) {
        const unsigned char kind = data[p];
        if (kind == 0x21) { // an extension: its label, then sub-blocks
            p += 2;
            while (p < size && data[p] != 0)
                p += std::size_t(data[p]) + 1;
            ++p;
        } else if (kind == 0x2c) { // the first picture
            if (size - p < 10)
                return QLatin1String(Damage::GifEnds);
            const std::uint64_t width = le16(data + p + 5), height = le16(data + p + 7);
            p += 10 + colourTable(data[p + 9]);
            if (p >= size)
                return QLatin1String(Damage::GifEnds);
            const unsigned minimumBits = data[p];
            GifCodes codes(data, size, p + 1);
            return gifCodesDamage(codes, minimumBits, width * height);
        } else {
            return {}; // the trailer, or no block a reader knows
        }
    }
    return {};
}

} // namespace

QString pictureFileDamage(const unsigned char *data, std::size_t size)
{
    if (size >= 2 && data[0] == 'B' && data[1] == 'M')
        return bmpDamage(data, size);
    if (size >= 6 && std::memcmp(data, "GIF8", 4) == 0 && (data[4] == '7' || data[4] == '9')
        && data[5] == 'a')
        return gifDamage(data, size);
    return {};
}

QString pictureFileDamage(const QString &path)
{
    QFile file;
    if (!openForReading(file, path))
        return {};
    // Any other file is left alone without being read.
    char magic[2] = {};
    if (file.peek(magic, 2) != 2
        || !((magic[0] == 'B' && magic[1] == 'M') || (magic[0] == 'G' && magic[1] == 'I')))
        return {};
    const qint64 size = file.size();
    if (const uchar *data = file.map(0, size))
        return pictureFileDamage(data, std::size_t(size));
    const QByteArray contents = file.readAll();
    return pictureFileDamage(reinterpret_cast<const unsigned char *>(contents.constData()),
                             std::size_t(contents.size()));
}

} // namespace tessarine
