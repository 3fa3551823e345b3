#include "engine/encode/pngtile.h"

#include "engine/encode/wholetile.h"

#include <spng.h>

#include <algorithm>
#include <cstring>

namespace tessarine {

namespace {

// The compression, chosen for speed: zlib level 1 with the "up" filter. On a
// photograph cut into 1000 x 1000 cells it writes about 10% more bytes than
// level 6 with the best filter per row, four to six times faster; screenshots
// and line art (long runs of one colour) shrink well at any level.
constexpr int kCompressionLevel = 1;
constexpr int kFilters = SPNG_FILTER_CHOICE_UP;

// libspng hands the file over in pieces; they go to the encoder's array.
int appendBytes(spng_ctx *, void *user, void *data, std::size_t length)
{
    static_cast<QByteArray *>(user)->append(static_cast<const char *>(data), qsizetype(length));
    return 0;
}

} // namespace

PngCellEncoder::~PngCellEncoder()
{
    abandon();
}

bool PngCellEncoder::begin(int width, int height, bool rgb, const QByteArray &iccProfile)
{
    abandon();
    if (width <= 0 || height <= 0)
        return false;
    m_width = width;
    m_height = height;
    m_nextRow = 0;
    m_rgb = rgb;
    m_profile = iccProfile;
    m_bytes.resize(0); // keeps its capacity from the last tile
    m_ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    if (!m_ctx)
        return false;
    spng_ihdr header = {};
    header.width = std::uint32_t(width);
    header.height = std::uint32_t(height);
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    bool ready = spng_set_png_stream(m_ctx, appendBytes, &m_bytes) == 0
        && spng_set_option(m_ctx, SPNG_IMG_COMPRESSION_LEVEL, kCompressionLevel) == 0
        && spng_set_option(m_ctx, SPNG_FILTER_CHOICE, kFilters) == 0
        && spng_set_ihdr(m_ctx, &header) == 0;
    if (ready && !m_profile.isEmpty()) {
        spng_iccp iccp = {};
        std::strcpy(iccp.profile_name, "ICC profile");
        iccp.profile_len = std::size_t(m_profile.size());
        iccp.profile = m_profile.data();
        ready = spng_set_iccp(m_ctx, &iccp) == 0;
    }
    ready = ready
        && spng_encode_image(m_ctx, nullptr, 0, SPNG_FMT_PNG,
                             SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE)
            == 0;
    if (!ready)
        abandon();
    return ready;
}

bool PngCellEncoder::addRows(const unsigned char *first, std::ptrdiff_t stride, int count)
{
    if (!m_ctx || count > m_height - m_nextRow)
        return false;
    const std::size_t rowBytes = std::size_t(m_width) * 3;
    if (!m_rgb && std::size_t(m_row.size()) < rowBytes)
        m_row.resize(qsizetype(rowBytes));
    for (int i = 0; i < count; ++i) {
        const unsigned char *in = first + i * stride;
        if (!m_rgb) {
            auto *out = reinterpret_cast<unsigned char *>(m_row.data());
            for (std::size_t x = 0; x < rowBytes; x += 3) {
                out[x] = in[x + 2];
                out[x + 1] = in[x + 1];
                out[x + 2] = in[x];
            }
            in = out;
        }
        // The last row ends the image: libspng answers it with SPNG_EOI.
        const int status = spng_encode_row(m_ctx, in, rowBytes);
        ++m_nextRow;
        if (status != 0 && !(status == SPNG_EOI && m_nextRow == m_height)) {
            abandon();
            return false;
        }
    }
    return true;
}

bool PngCellEncoder::finish()
{
    const bool whole = m_ctx && m_nextRow == m_height;
    abandon();
    return whole;
}

void PngCellEncoder::abandon()
{
    if (m_ctx) {
        spng_ctx_free(m_ctx);
        m_ctx = nullptr;
    }
    m_profile = QByteArray();
}

static bool startPngCell(PngCellEncoder &encoder, const CellSpec &cell)
{
    return encoder.begin(cell.width, cell.height, cell.channels == ChannelOrder::RedFirst,
                         cell.iccProfile);
}

std::unique_ptr<CellEncoder> makePngTileEncoder()
{
    return std::make_unique<WholeTileEncoder<PngCellEncoder, startPngCell>>();
}

} // namespace tessarine
