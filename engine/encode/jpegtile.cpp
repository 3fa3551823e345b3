#include "engine/encode/jpegtile.h"

#include "engine/encode/wholetile.h"
#include "engine/jpegerrors.h"

#include <algorithm>

namespace tessarine {

// --------------------------------------------------------- JpegCellEncoder

// The output buffer's first size; it doubles while a tile needs more.
constexpr qsizetype kFirstOutputBytes = qsizetype(64) * 1024;

struct JpegCellEncoder::State
{
    jpeg_compress_struct info;
    JpegErrors errors;
    jpeg_destination_mgr destination;
    QByteArray *bytes = nullptr;
    bool active = false;
};

// The output grows in the encoder's own QByteArray, kept from tile to tile.
static JpegCellEncoder::State *stateOf(j_compress_ptr info)
{
    return static_cast<JpegCellEncoder::State *>(info->client_data);
}

static void initDestination(j_compress_ptr info)
{
    QByteArray &bytes = *stateOf(info)->bytes;
    if (bytes.size() < kFirstOutputBytes)
        bytes.resize(kFirstOutputBytes);
    info->dest->next_output_byte = reinterpret_cast<JOCTET *>(bytes.data());
    info->dest->free_in_buffer = std::size_t(bytes.size());
}

static boolean emptyOutputBuffer(j_compress_ptr info)
{
    QByteArray &bytes = *stateOf(info)->bytes;
    const qsizetype used = bytes.size();
    bytes.resize(used * 2);
    info->dest->next_output_byte = reinterpret_cast<JOCTET *>(bytes.data()) + used;
    info->dest->free_in_buffer = std::size_t(bytes.size() - used);
    return TRUE;
}

static void termDestination(j_compress_ptr info)
{
    QByteArray &bytes = *stateOf(info)->bytes;
    bytes.resize(bytes.size() - qsizetype(info->dest->free_in_buffer));
}

// The JPEG tiles' settings, all of them: baseline JFIF, YCbCr with 4:2:0
// chroma subsampling, libjpeg's standard tables scaled to the quality,
// Huffman tables of the standard (not optimised), no restart markers, and the
// integer DCT at quality 96 and above, the fast one below (TurboJPEG's own
// choice for a 4:2:0 file). Nothing is read from the environment.
static void applyJpegSettings(jpeg_compress_struct *info, int quality)
{
    jpeg_set_defaults(info);
    jpeg_set_quality(info, quality, TRUE);
    info->dct_method = quality >= 96 ? JDCT_ISLOW : JDCT_FASTEST;
    jpeg_set_colorspace(info, JCS_YCbCr);
    info->comp_info[0].h_samp_factor = 2;
    info->comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < 3; ++c) {
        info->comp_info[c].h_samp_factor = 1;
        info->comp_info[c].v_samp_factor = 1;
    }
}

// A profile travels in APP2 markers of at most 65519 bytes each, 255 of them
// at most; one larger than that cannot be carried and is left out.
constexpr qsizetype kMostIccBytes = qsizetype(65519) * 255;

static void startCompress(jpeg_compress_struct *info, int width, int height, int quality,
                          ChannelOrder channels, const QByteArray &iccProfile)
{
    info->image_width = JDIMENSION(width);
    info->image_height = JDIMENSION(height);
    info->input_components = 3;
    info->in_color_space = channels == ChannelOrder::RedFirst ? JCS_EXT_RGB : JCS_EXT_BGR;
    applyJpegSettings(info, quality);
    jpeg_start_compress(info, TRUE);
    if (!iccProfile.isEmpty() && iccProfile.size() <= kMostIccBytes)
        jpeg_write_icc_profile(info, reinterpret_cast<const JOCTET *>(iccProfile.constData()),
                               unsigned(iccProfile.size()));
}

static bool writeRows(jpeg_compress_struct *info, const unsigned char *first, std::ptrdiff_t stride,
                      int count)
{
    int done = 0;
    while (done < count) {
        JSAMPROW rows[64];
        const int batch = std::min(count - done, 64);
        for (int i = 0; i < batch; ++i)
            rows[i] = const_cast<JSAMPROW>(first + (done + i) * stride);
        const JDIMENSION taken = jpeg_write_scanlines(info, rows, JDIMENSION(batch));
        if (taken == 0)
            return false;
        done += int(taken);
    }
    return true;
}

JpegCellEncoder::JpegCellEncoder()
    : d(std::make_unique<State>())
{
    d->info.err = initJpegErrors(d->errors);
    jpeg_create_compress(&d->info);
    d->info.client_data = d.get();
    d->bytes = &m_bytes;
    d->destination.init_destination = initDestination;
    d->destination.empty_output_buffer = emptyOutputBuffer;
    d->destination.term_destination = termDestination;
    d->info.dest = &d->destination;
}

JpegCellEncoder::~JpegCellEncoder()
{
    jpeg_destroy_compress(&d->info);
}

bool JpegCellEncoder::begin(int width, int height, std::uint8_t quality, ChannelOrder channels,
                            const QByteArray &iccProfile)
{
    abandon();
    if (width <= 0 || height <= 0)
        return false;
    m_bytes.resize(std::max(m_bytes.capacity(), kFirstOutputBytes));
    d->active = guarded(d->errors, [&] {
        startCompress(&d->info, width, height, std::min<int>(quality, 100), channels, iccProfile);
    });
    if (!d->active)
        jpeg_abort_compress(&d->info);
    return d->active;
}

bool JpegCellEncoder::addRows(const unsigned char *first, std::ptrdiff_t stride, int count)
{
    if (!d->active)
        return false;
    bool written = false;
    if (!guarded(d->errors, [&] { written = writeRows(&d->info, first, stride, count); })
        || !written) {
        abandon();
        return false;
    }
    return true;
}

bool JpegCellEncoder::finish()
{
    if (!d->active)
        return false;
    d->active = false;
    if (!guarded(d->errors, [&] { jpeg_finish_compress(&d->info); })) {
        jpeg_abort_compress(&d->info);
        return false;
    }
    return true;
}

void JpegCellEncoder::abandon()
{
    if (d->active) {
        jpeg_abort_compress(&d->info);
        d->active = false;
    }
}

static bool startJpegCell(JpegCellEncoder &encoder, const CellSpec &cell)
{
    return encoder.begin(cell.width, cell.height, cell.quality, cell.channels, cell.iccProfile);
}

std::unique_ptr<CellEncoder> makeJpegTileEncoder()
{
    return std::make_unique<WholeTileEncoder<JpegCellEncoder, startJpegCell>>();
}

} // namespace tessarine
