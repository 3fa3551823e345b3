#include "engine/encode/pngtile.h"

#include "engine/encode/wholetile.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <QtEndian>

#include <cstring>
#include <vector>

namespace tessarine {

namespace {

// The compression, chosen for speed: ISA-L's level 1 (of 0 to 3) with the
// "up" filter on every row. A 6000 x 4000 photograph cut into 1000 x 1000
// cells comes to 30.4 MB, 0.6% more than zlib's level 1 (30.3 MB) in a third
// of its time; ISA-L's level 3 saves another 3.5% for about a tenth more time,
// level 0 writes 17% more bytes. The level's
// buffer is its "small" size (84 KiB for each encoder): the larger ones
// neither shrink the tiles nor save time. Screenshots and line art (long runs
// of one colour) shrink well at any level.
constexpr std::uint32_t kLevel = 1;
constexpr std::size_t kLevelBuffer = ISAL_DEF_LVL1_SMALL;
constexpr char kFilterUp = 2;
// Deflated bytes are gathered into IDAT chunks of this size.
constexpr std::size_t kChunkBytes = std::size_t(64) << 10;

// Appends one chunk: its length, type, data and checksum.
void appendChunk(QByteArray &out, const char *type, const unsigned char *data, std::size_t length)
{
    unsigned char head[8];
    qToBigEndian(std::uint32_t(length), head);
    std::memcpy(head + 4, type, 4);
    std::uint32_t crc = crc32_gzip_refl(0, head + 4, 4);
    crc = crc32_gzip_refl(crc, data, length);
    unsigned char tail[4];
    qToBigEndian(crc, tail);
    out.append(reinterpret_cast<const char *>(head), 8);
    out.append(reinterpret_cast<const char *>(data), qsizetype(length));
    out.append(reinterpret_cast<const char *>(tail), 4);
}

} // namespace

struct PngCellEncoder::Deflate
{
    isal_zstream zs{};
    std::vector<unsigned char> levelBuffer = std::vector<unsigned char>(kLevelBuffer);
    std::vector<unsigned char> out = std::vector<unsigned char>(kChunkBytes);

    void reset()
    {
        isal_deflate_init(&zs);
        zs.level = kLevel;
        zs.level_buf = levelBuffer.data();
        zs.level_buf_size = std::uint32_t(levelBuffer.size());
        zs.gzip_flag = IGZIP_ZLIB;
        zs.next_out = out.data();
        zs.avail_out = std::uint32_t(out.size());
    }

    // Deflates `length` bytes (the last of the stream when `last`) onto
    // file: as chunks of `type` (each full buffer one, the rest with the last
    // input), or as they come when type is null.
    bool add(const unsigned char *data, std::size_t length, bool last, QByteArray &file,
             const char *type)
    {
        zs.next_in = const_cast<unsigned char *>(data); // ISA-L only reads it
        zs.avail_in = std::uint32_t(length);
        zs.end_of_stream = last ? 1 : 0;
        for (;;) {
            if (isal_deflate(&zs) != COMP_OK)
                return false;
            const bool done = last ? zs.internal_state.state == ZSTATE_END : zs.avail_in == 0;
            const std::size_t ready = out.size() - zs.avail_out;
            if (ready > 0 && (zs.avail_out == 0 || (done && last))) {
                if (type)
                    appendChunk(file, type, out.data(), ready);
                else
                    file.append(reinterpret_cast<const char *>(out.data()), qsizetype(ready));
                zs.next_out = out.data();
                zs.avail_out = std::uint32_t(out.size());
            }
            if (done)
                return true;
        }
    }
};

PngCellEncoder::PngCellEncoder() = default;

PngCellEncoder::~PngCellEncoder() = default;

bool PngCellEncoder::begin(int width, int height, ChannelOrder channels,
                           const QByteArray &iccProfile)
{
    abandon();
    if (width <= 0 || height <= 0)
        return false;
    if (!d)
        d = std::make_unique<Deflate>();
    m_width = width;
    m_height = height;
    m_nextRow = 0;
    m_channels = channels;
    const auto rowBytes = qsizetype(width) * 3;
    m_filtered.resize(rowBytes + 1);
    m_filtered[0] = kFilterUp;
    m_above.fill('\0', rowBytes); // the first row's "up" is zero
    m_bytes.resize(0); // keeps its capacity from the last tile
    m_bytes.append("\x89PNG\r\n\x1a\n", 8);
    unsigned char header[13] = {};
    qToBigEndian(std::uint32_t(width), header);
    qToBigEndian(std::uint32_t(height), header + 4);
    header[8] = 8; // bits a sample
    header[9] = 2; // red, green, blue
    appendChunk(m_bytes, "IHDR", header, sizeof header);
    if (!iccProfile.isEmpty()) {
        // The profile's name, its compression (deflate), the deflated profile.
        QByteArray iccp("ICC profile\0\0", 13);
        d->reset();
        if (!d->add(reinterpret_cast<const unsigned char *>(iccProfile.constData()),
                    std::size_t(iccProfile.size()), true, iccp, nullptr))
            return false;
        appendChunk(m_bytes, "iCCP", reinterpret_cast<const unsigned char *>(iccp.constData()),
                    std::size_t(iccp.size()));
    }
    d->reset();
    m_active = true;
    return true;
}

bool PngCellEncoder::addRows(const unsigned char *first, std::ptrdiff_t stride, int count)
{
    if (!m_active || count > m_height - m_nextRow)
        return false;
    const std::size_t rowBytes = std::size_t(m_width) * 3;
    auto *filtered = reinterpret_cast<unsigned char *>(m_filtered.data()) + 1;
    auto *above = reinterpret_cast<unsigned char *>(m_above.data());
    const bool redFirst = m_channels == ChannelOrder::RedFirst;
    for (int i = 0; i < count; ++i) {
        const unsigned char *in = first + i * stride;
        for (std::size_t x = 0; x < rowBytes; x += 3) {
            const unsigned char red = redFirst ? in[x] : in[x + 2];
            const unsigned char blue = redFirst ? in[x + 2] : in[x];
            filtered[x] = static_cast<unsigned char>(red - above[x]);
            filtered[x + 1] = static_cast<unsigned char>(in[x + 1] - above[x + 1]);
            filtered[x + 2] = static_cast<unsigned char>(blue - above[x + 2]);
            above[x] = red;
            above[x + 1] = in[x + 1];
            above[x + 2] = blue;
        }
        ++m_nextRow;
        if (!d->add(filtered - 1, rowBytes + 1, m_nextRow == m_height, m_bytes, "IDAT")) {
            abandon();
            return false;
        }
    }
    return true;
}

bool PngCellEncoder::finish()
{
    const bool whole = m_active && m_nextRow == m_height;
    abandon();
    if (whole)
        appendChunk(m_bytes, "IEND", nullptr, 0);
    return whole;
}

void PngCellEncoder::abandon()
{
    m_active = false;
}

static bool startPngCell(PngCellEncoder &encoder, const CellSpec &cell)
{
    return encoder.begin(cell.width, cell.height, cell.channels, cell.iccProfile);
}

std::unique_ptr<CellEncoder> makePngTileEncoder()
{
    return std::make_unique<WholeTileEncoder<PngCellEncoder, startPngCell>>();
}

} // namespace tessarine
