#include "engine/encode/webptile.h"

#include "engine/encode/wholetile.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>

namespace tessarine {

namespace {

// The settings, chosen for speed: lossy tiles with method 2 of libwebp's 0
// (fastest) to 6 (smallest), a few percent larger than its default 4 at
// about half the time; lossless tiles with its lossless preset 1, which still
// finds the repeats of text and line art. One thread per tile: the pipeline
// already encodes a tile on every core.
constexpr int kLossyMethod = 2;
constexpr int kLosslessPreset = 1;

int appendBytes(const uint8_t *data, size_t size, const WebPPicture *picture)
{
    static_cast<QByteArray *>(picture->custom_ptr)
        ->append(reinterpret_cast<const char *>(data), qsizetype(size));
    return 1;
}

} // namespace

struct WebpCellEncoder::State
{
    WebPPicture picture;
    bool active = false;
    int nextRow = 0;
    int quality = 0;
    ChannelOrder channels = ChannelOrder::BlueFirst;
    QByteArray profile;
};

WebpCellEncoder::WebpCellEncoder()
    : d(std::make_unique<State>())
{
    WebPPictureInit(&d->picture);
}

WebpCellEncoder::~WebpCellEncoder()
{
    abandon();
}

bool WebpCellEncoder::begin(int width, int height, std::uint8_t quality, ChannelOrder channels,
                            const QByteArray &iccProfile)
{
    abandon();
    if (width <= 0 || height <= 0 || width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION)
        return false;
    WebPPicture &picture = d->picture;
    picture.width = width;
    picture.height = height;
    picture.use_argb = 1; // rows go in as they come; WebPEncode converts for lossy
    if (!WebPPictureAlloc(&picture))
        return false;
    d->active = true;
    d->nextRow = 0;
    d->quality = std::min<int>(quality, 100);
    d->channels = channels;
    d->profile = iccProfile;
    return true;
}

bool WebpCellEncoder::addRows(const unsigned char *first, std::ptrdiff_t stride, int count)
{
    WebPPicture &picture = d->picture;
    if (!d->active || count > picture.height - d->nextRow)
        return false;
    const int red = d->channels == ChannelOrder::RedFirst ? 0 : 2;
    const int blue = 2 - red;
    for (int i = 0; i < count; ++i) {
        const unsigned char *in = first + i * stride;
        uint32_t *out = picture.argb + std::ptrdiff_t(d->nextRow + i) * picture.argb_stride;
        for (int x = 0; x < picture.width; ++x, in += 3)
            out[x] = 0xff000000u | uint32_t(in[red]) << 16 | uint32_t(in[1]) << 8 | in[blue];
    }
    d->nextRow += count;
    return true;
}

bool WebpCellEncoder::finish()
{
    if (!d->active)
        return false;
    WebPPicture &picture = d->picture;
    bool encoded = d->nextRow == picture.height;
    WebPConfig config;
    encoded = encoded && WebPConfigInit(&config);
    if (encoded && d->quality >= 100) {
        encoded = WebPConfigLosslessPreset(&config, kLosslessPreset);
    } else {
        config.quality = float(d->quality);
        config.method = kLossyMethod;
    }
    m_bytes.resize(0); // keeps its capacity from the last tile
    picture.writer = appendBytes;
    picture.custom_ptr = &m_bytes;
    encoded = encoded && WebPEncode(&config, &picture);
    if (encoded && !d->profile.isEmpty()) {
        // The same bitstream in the extended format, with the profile beside it.
        WebPMux *mux = WebPMuxNew();
        WebPData image = {reinterpret_cast<const uint8_t *>(m_bytes.constData()),
                          std::size_t(m_bytes.size())};
        WebPData profile = {reinterpret_cast<const uint8_t *>(d->profile.constData()),
                            std::size_t(d->profile.size())};
        WebPData whole;
        WebPDataInit(&whole);
        encoded = mux && WebPMuxSetImage(mux, &image, 0) == WEBP_MUX_OK
            && WebPMuxSetChunk(mux, "ICCP", &profile, 0) == WEBP_MUX_OK
            && WebPMuxAssemble(mux, &whole) == WEBP_MUX_OK;
        if (encoded)
            m_bytes = QByteArray(reinterpret_cast<const char *>(whole.bytes),
                                 qsizetype(whole.size));
        WebPDataClear(&whole);
        WebPMuxDelete(mux);
    }
    abandon();
    return encoded;
}

void WebpCellEncoder::abandon()
{
    if (d->active) {
        WebPPictureFree(&d->picture);
        WebPPictureInit(&d->picture);
        d->active = false;
    }
    d->profile = QByteArray();
}

static bool startWebpCell(WebpCellEncoder &encoder, const CellSpec &cell)
{
    return encoder.begin(cell.width, cell.height, cell.quality, cell.channels, cell.iccProfile);
}

std::unique_ptr<CellEncoder> makeWebpTileEncoder()
{
    return std::make_unique<WholeTileEncoder<WebpCellEncoder, startWebpCell>>();
}

} // namespace tessarine
