#pragma once

// The WebP cell encoder. WebP compresses a picture whole, so the cell's rows
// are gathered as they arrive (four bytes a pixel, the encoder's own form)
// and encoded once the last row is in: memory follows the cells being
// encoded, not the picture. Kept by one worker thread and reused tile after
// tile, like JpegCellEncoder.
//
// Quality 0 to 99 is lossy WebP at that quality, 100 and above lossless; the
// speed settings of both are stated once in webptile.cpp. A non-empty colour
// profile goes into an ICCP chunk (the extended format, VP8X).

#include "engine/channelorder.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tessarine {

class WebpCellEncoder
{
public:
    WebpCellEncoder();
    ~WebpCellEncoder();
    WebpCellEncoder(const WebpCellEncoder &) = delete;
    WebpCellEncoder &operator=(const WebpCellEncoder &) = delete;

    // Starts a cell of width x height pixels, its rows in the given channel
    // order. False when the encoder cannot start (WebP holds at most
    // 16383 x 16383 pixels).
    bool begin(int width, int height, std::uint8_t quality, ChannelOrder channels,
               const QByteArray &iccProfile);
    // Takes the next `count` rows of the cell.
    bool addRows(const unsigned char *first, std::ptrdiff_t stride, int count);
    // Encodes the cell (false unless every row came); its bytes stay valid
    // until the next begin().
    bool finish();
    const QByteArray &bytes() const { return m_bytes; }
    // Drops a cell that will not be finished.
    void abandon();

    struct State; // libwebp's picture

private:
    std::unique_ptr<State> d;
    QByteArray m_bytes;
};

} // namespace tessarine
