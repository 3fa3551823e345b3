#include "engine/decode/bmpsource.h"

#include "engine/decode/picturecheck.h"
#include "engine/decode/sourcefile.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace tessarine {

namespace {

// The reasons a BMP is refused, completing "Invalid picture: <path> (...)".
namespace Refusal {
inline constexpr char Header[] = "its header is cut short";
inline constexpr char HeaderKind[] = "its header is of a kind no BMP has";
inline constexpr char Planes[] = "its header names more than one plane";
inline constexpr char Depth[] = "its number of bits per pixel is one no BMP has";
inline constexpr char Compression[] = "its pixels are compressed in a way that cannot be read here";
inline constexpr char Fields[] = "its bit fields overlap or are not whole";
inline constexpr char RunsTopDown[] = "its run-length coded rows are stored top down";
inline constexpr char Palette[] = "its palette is cut short";
inline constexpr char PaletteSize[] = "its palette is larger than the file holds";
} // namespace Refusal

constexpr char kBadIndex[] = "its pixels name colours its palette does not hold";

std::uint32_t le16(const unsigned char *p)
{
    return qFromLittleEndian<quint16>(p);
}

std::uint32_t le32(const unsigned char *p)
{
    return qFromLittleEndian<quint32>(p);
}

BmpSource::Field fieldOf(std::uint32_t mask)
{
    BmpSource::Field field;
    field.mask = mask;
    if (mask != 0) {
        field.shift = std::countr_zero(mask);
        field.max = mask >> field.shift;
    }
    return field;
}

// A field's value scaled to 8 bits and rounded: 0 stays 0, the largest
// value is 255, whatever the field's width.
inline unsigned scaled(const BmpSource::Field &field, std::uint32_t pixel)
{
    if (field.max == 0)
        return 0;
    const std::uint64_t value = (pixel & field.mask) >> field.shift;
    return unsigned((value * 255 + field.max / 2) / field.max);
}

inline unsigned char overWhite(unsigned colour, unsigned alpha)
{
    return static_cast<unsigned char>((colour * alpha + 255 * (255 - alpha) + 127) / 255);
}

bool wholeField(std::uint32_t mask)
{
    if (mask == 0)
        return true;
    const std::uint32_t shifted = mask >> std::countr_zero(mask);
    return (shifted & (shifted + 1)) == 0; // one run of ones
}

} // namespace

BmpSource::~BmpSource()
{
    close();
}

void BmpSource::close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

bool BmpSource::open(const QString &path, QString &failure)
{
    m_path = path;
    m_file = openPictureFile(path);
    if (!m_file || std::fseek(m_file, 0, SEEK_END) != 0) {
        failure = QLatin1String(kUnreadableFile);
        return false;
    }
    m_fileSize = std::ftell(m_file);
    std::rewind(m_file);
    std::vector<unsigned char> head(std::size_t(std::clamp<std::int64_t>(m_fileSize, 0, 2048)));
    if (std::fread(head.data(), 1, head.size(), m_file) != head.size()) {
        failure = QLatin1String(kUnreadableFile);
        return false;
    }
    failure = readHeader(head);
    if (failure.isEmpty())
        failure = pictureSizeProblem(m_width, m_height);
    if (!failure.isEmpty())
        return false;
    m_rowBytes = (std::size_t(m_width) * std::size_t(m_bits) + 31) / 32 * 4;
    m_damage = pictureFileDamage(path);
    return true;
}

QString BmpSource::readHeader(const std::vector<unsigned char> &head)
{
    if (head.size() < 26)
        return QLatin1String(Refusal::Header);
    m_offset = le32(head.data() + 10);
    const std::uint32_t size = le32(head.data() + 14);
    const bool core = size == 12; // OS/2 1.x
    if (!core && size != 16 && size != 40 && size != 52 && size != 56 && size != 64 && size != 108
        && size != 124)
        return QLatin1String(Refusal::HeaderKind);
    if (head.size() < 14 + std::size_t(size))
        return QLatin1String(Refusal::Header);
    const unsigned char *h = head.data() + 14;
    const std::int64_t width = core ? std::int64_t(le16(h + 4)) : std::int32_t(le32(h + 4));
    const std::int64_t height = core ? std::int64_t(le16(h + 6)) : std::int32_t(le32(h + 8));
    const std::uint32_t planes = le16(h + (core ? 8 : 12));
    m_bits = int(le16(h + (core ? 10 : 14)));
    m_compression = size >= 20 ? le32(h + 16) : 0;
    if (planes != 1)
        return QLatin1String(Refusal::Planes);
    // A JPEG or PNG held inside (its bit count is 0): a coding, not a depth.
    if ((m_compression == 4 || m_compression == 5) && size != 16 && size != 64)
        return QLatin1String(Refusal::Compression);
    if (m_bits != 1 && m_bits != 2 && m_bits != 4 && m_bits != 8 && m_bits != 16 && m_bits != 24
        && m_bits != 32)
        return QLatin1String(Refusal::Depth);
    m_topDown = height < 0;
    m_width = int(std::clamp<std::int64_t>(width, -1, 1 << 30));
    m_height = int(std::clamp<std::int64_t>(height < 0 ? -height : height, 0, 1 << 30));
    // OS/2 2.x headers use numbers 3 and 4 for codings of their own.
    const bool os2 = size == 16 || size == 64;
    const bool fields = !os2 && (m_compression == 3 || m_compression == 6);
    const bool runs = (m_compression == 1 && m_bits == 8) || (m_compression == 2 && m_bits == 4);
    if (!(m_compression == 0 || runs || (fields && (m_bits == 16 || m_bits == 32))))
        return QLatin1String(Refusal::Compression);
    if (runs && m_topDown)
        return QLatin1String(Refusal::RunsTopDown);
    std::size_t paletteStart = 14 + size;
    if (fields || (m_bits == 16 && m_compression == 0)) {
        std::uint32_t masks[4] = {0x7c00, 0x3e0, 0x1f, 0};
        if (fields) {
            // A 40-byte header is followed by the masks; longer ones hold them.
            const std::size_t at = 14 + 40;
            const std::size_t count = m_compression == 6 || size >= 56 ? 4 : 3;
            if (head.size() < at + 4 * count)
                return QLatin1String(Refusal::Header);
            for (std::size_t i = 0; i < count; ++i)
                masks[i] = le32(head.data() + at + 4 * i);
            if (size == 40)
                paletteStart += 4 * count;
        }
        std::uint32_t seen = 0;
        for (int i = 0; i < 4; ++i) {
            if (!wholeField(masks[i]) || (seen & masks[i]) != 0
                || (m_bits == 16 && masks[i] > 0xffff))
                return QLatin1String(Refusal::Fields);
            seen |= masks[i];
            m_fields[std::size_t(i)] = fieldOf(masks[i]);
        }
        m_alpha = masks[3] != 0;
    }
    if (m_bits <= 8)
        return readPalette(head, paletteStart, core ? 3 : 4, size >= 36 ? le32(h + 32) : 0);
    return {};
}

// The palette: as many entries as the header declares (0: all that the
// depth allows), no more than fit before the pixels. An OS/2 1.x header
// (3-byte entries) declares none: its palette has every entry the depth
// allows, and pixels that begin inside it do not cut it short (as other
// readers take such files). An index past the palette is black, and counts
// as damage.
QString BmpSource::readPalette(const std::vector<unsigned char> &head, std::size_t start,
                               int entryBytes, std::uint32_t declared)
{
    const std::size_t most = std::size_t(1) << m_bits;
    // A palette longer than the depth needs must still fit before the pixels.
    if (declared > most
        && (m_offset < start || (m_offset - start) / std::size_t(entryBytes) < declared))
        return QLatin1String(Refusal::PaletteSize);
    std::size_t count = declared == 0 || declared > most ? most : declared;
    const bool whole = entryBytes == 3 && start + count * 3 <= head.size();
    if (m_offset > start && !whole)
        count = std::min(count, (m_offset - start) / std::size_t(entryBytes));
    if (start + count * std::size_t(entryBytes) > head.size())
        return QLatin1String(Refusal::Palette);
    m_palette.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char *entry = head.data() + start + i * std::size_t(entryBytes);
        m_palette[i] = {entry[0], entry[1], entry[2]};
    }
    return {};
}

ChannelOrder BmpSource::requestRedFirst()
{
    if (m_nextRow > 0)
        return m_channels;
    if (m_channels != ChannelOrder::RedFirst)
        for (auto &colour : m_palette)
            std::swap(colour[0], colour[2]);
    m_channels = ChannelOrder::RedFirst;
    return m_channels;
}

bool BmpSource::readRows(unsigned char *dest, std::ptrdiff_t stride, int count)
{
    if (count < 0 || m_nextRow + count > m_height) {
        m_error = QStringLiteral("no such row");
        return false;
    }
    const bool runs = m_compression == 1 || m_compression == 2;
    if (runs && !m_runsScanned)
        scanRuns();
    for (int i = 0; i < count; ++i, ++m_nextRow) {
        unsigned char *out = dest + i * stride;
        if (runs)
            readRunRow(m_nextRow, out);
        else
            readPlainRow(m_nextRow, out);
    }
    return true;
}

// Row y from the top, from its place in the file; what lies past the file's
// end is white. Only the bytes the file holds are read.
void BmpSource::readPlainRow(int y, unsigned char *out)
{
    const std::int64_t row = m_topDown ? y : m_height - 1 - y;
    const std::int64_t at = std::int64_t(m_offset) + row * std::int64_t(m_rowBytes);
    const std::int64_t available = std::clamp<std::int64_t>(m_fileSize - at, 0,
                                                            std::int64_t(m_rowBytes));
    m_row.resize(std::size_t(available));
    std::size_t got = 0;
    if (available > 0 && std::fseek(m_file, long(at), SEEK_SET) == 0)
        got = std::fread(m_row.data(), 1, std::size_t(available), m_file);
    const std::size_t whole = std::min(got * 8 / std::size_t(m_bits), std::size_t(m_width));
    convertRow(m_row.data(), out, int(whole));
    if (whole < std::size_t(m_width)) {
        std::memset(out + whole * 3, 0xff, (std::size_t(m_width) - whole) * 3);
        if (m_damage.isEmpty())
            m_damage = QLatin1String(Damage::BmpRows);
    }
}

// The first `count` pixels of a row as the file holds it.
void BmpSource::convertRow(const unsigned char *in, unsigned char *out, int count) const
{
    const int w = count;
    if (m_bits <= 8) {
        static constexpr std::array<unsigned char, 3> black{0, 0, 0};
        const unsigned mask = (1u << m_bits) - 1;
        for (int x = 0; x < w; ++x, out += 3) {
            const std::size_t bit = std::size_t(x) * std::size_t(m_bits);
            const unsigned index = (in[bit / 8] >> (8 - m_bits - int(bit % 8))) & mask;
            if (index >= m_palette.size())
                m_badIndex = true;
            const auto &colour = index < m_palette.size() ? m_palette[index] : black;
            std::memcpy(out, colour.data(), 3);
        }
    } else if (m_bits == 24
               || (m_bits == 32 && m_fields[0].mask == 0 && m_fields[1].mask == 0
                   && m_fields[2].mask == 0 && !m_alpha)) {
        const int step = m_bits / 8;
        if (m_channels == ChannelOrder::RedFirst) {
            for (int x = 0; x < w; ++x, out += 3, in += step) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        } else {
            for (int x = 0; x < w; ++x, out += 3, in += step)
                std::memcpy(out, in, 3);
        }
    } else {
        const int step = m_bits / 8;
        const bool redFirst = m_channels == ChannelOrder::RedFirst;
        for (int x = 0; x < w; ++x, out += 3, in += step) {
            const std::uint32_t pixel = step == 2 ? le16(in) : le32(in);
            const unsigned red = scaled(m_fields[0], pixel), green = scaled(m_fields[1], pixel),
                           blue = scaled(m_fields[2], pixel);
            const unsigned alpha = m_alpha ? scaled(m_fields[3], pixel) : 255;
            out[0] = overWhite(redFirst ? red : blue, alpha);
            out[1] = overWhite(green, alpha);
            out[2] = overWhite(redFirst ? blue : red, alpha);
        }
    }
}

// Follows the run-length codes of one row from `at`, handing each pixel
// within the picture's width to put(x, index), until the codes leave the
// row (the next row, a move up, the picture's end) or the data ends. A run
// that reaches past the right edge is cut there: some encoders let a row's
// last run fill out the padding.
template<typename Put>
void BmpSource::followRow(RunPlace &at, Put &&put) const
{
    const std::vector<unsigned char> &data = m_runs;
    const bool four = m_compression == 2;
    const std::int64_t row = at.y;
    const auto place = [&](unsigned index) {
        if (at.x < m_width)
            put(at.x, index);
        ++at.x;
    };
    std::size_t &p = at.p;
    while (at.y == row) {
        if (p + 2 > data.size()) {
            at.stopped = true;
            return;
        }
        const unsigned first = data[p], second = data[p + 1];
        p += 2;
        if (first > 0) { // a run of one value (two alternating ones in 4 bits)
            for (unsigned i = 0; i < first; ++i)
                place(four ? (i % 2 ? second & 15 : second >> 4) : second);
        } else if (second == 0) { // end of row
            at.x = 0;
            ++at.y;
        } else if (second == 1) { // end of picture
            at.ended = at.stopped = true;
            return;
        } else if (second == 2) { // move right and up; what is skipped stays white
            if (p + 2 > data.size()) {
                at.stopped = true;
                return;
            }
            at.x += data[p];
            at.y += data[p + 1];
            p += 2;
        } else { // that many pixels as they are, padded to a whole word
            const std::size_t bytes = four ? (second + 1) / 2 : second;
            if (p + bytes > data.size()) {
                at.stopped = true;
                return;
            }
            for (unsigned i = 0; i < second; ++i)
                place(four ? (i % 2 ? data[p + i / 2] & 15 : data[p + i / 2] >> 4) : data[p + i]);
            p += (bytes + 1) & ~std::size_t(1);
        }
    }
}

// Reads the run-length codes (they run bottom-up) and notes where each row's
// codes begin, so that rows are decoded top down as they are asked for; the
// codes are checked for damage here, once.
void BmpSource::scanRuns()
{
    m_runsScanned = true;
    if (m_fileSize > m_offset && std::fseek(m_file, long(m_offset), SEEK_SET) == 0) {
        m_runs.resize(std::size_t(m_fileSize - m_offset));
        m_runs.resize(std::fread(m_runs.data(), 1, m_runs.size(), m_file));
    }
    RunPlace at;
    const auto check = [&](std::int64_t, unsigned index) {
        if (index >= m_palette.size())
            m_badIndex = true;
    };
    while (!at.stopped && at.y < m_height) {
        m_rowStarts.push_back(
            {at.p, std::int32_t(std::min<std::int64_t>(at.x, m_width)), std::int32_t(at.y)});
        followRow(at, check);
    }
    if (!at.ended && at.y < m_height && m_damage.isEmpty())
        m_damage = QLatin1String(Damage::BmpRows);
    close();
}

// Row y from the top of a run-length coded picture; the pixels its codes do
// not reach are white.
void BmpSource::readRunRow(int y, unsigned char *out) const
{
    std::memset(out, 0xff, std::size_t(m_width) * 3);
    const std::int64_t row = m_height - 1 - y;
    const auto start = std::lower_bound(
        m_rowStarts.begin(), m_rowStarts.end(), row,
        [](const RowStart &place, std::int64_t wanted) { return place.y < wanted; });
    if (start == m_rowStarts.end() || start->y != row)
        return;
    RunPlace at;
    at.p = std::size_t(start->p);
    at.x = start->x;
    at.y = start->y;
    followRow(at, [&](std::int64_t x, unsigned index) {
        static constexpr std::array<unsigned char, 3> black{0, 0, 0};
        const auto &colour = index < m_palette.size() ? m_palette[index] : black;
        std::memcpy(out + std::size_t(x) * 3, colour.data(), 3);
    });
}

void BmpSource::finish()
{
    if (m_badIndex && m_damage.isEmpty())
        m_damage = QLatin1String(kBadIndex);
    m_runs = {};
    m_rowStarts = {};
    close();
}

} // namespace tessarine
