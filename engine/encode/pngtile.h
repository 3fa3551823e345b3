#pragma once

// The PNG cell encoder: lossless, 8-bit truecolour, written row by row as the
// rows arrive, so only the compressed file grows in memory. Kept by one worker
// thread and reused tile after tile, like JpegCellEncoder.
//
// The file is a handful of chunks (IHDR, iCCP, IDAT, IEND) written here; the
// rows are deflated by ISA-L's streaming deflate. Compression is chosen for
// speed (stated once in pngtile.cpp).

#include "engine/channelorder.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tessarine {

class PngCellEncoder
{
public:
    PngCellEncoder();
    ~PngCellEncoder();
    PngCellEncoder(const PngCellEncoder &) = delete;
    PngCellEncoder &operator=(const PngCellEncoder &) = delete;

    // Starts a cell of width x height pixels, its rows in the given channel
    // order. A non-empty iccProfile is stored whole in an iCCP chunk. False
    // when the encoder cannot start.
    bool begin(int width, int height, ChannelOrder channels, const QByteArray &iccProfile);
    // Takes the next `count` rows of the cell.
    bool addRows(const unsigned char *first, std::ptrdiff_t stride, int count);
    // Finishes the cell (false unless every row came); its bytes stay valid
    // until the next begin().
    bool finish();
    const QByteArray &bytes() const { return m_bytes; }
    // Drops a cell that will not be finished.
    void abandon();

private:
    struct Deflate;

    std::unique_ptr<Deflate> d; // the deflate stream, kept from tile to tile
    bool m_active = false;
    int m_width = 0;
    int m_height = 0;
    int m_nextRow = 0;
    ChannelOrder m_channels = ChannelOrder::BlueFirst;
    QByteArray m_filtered; // the row being deflated: the filter byte, the row
    QByteArray m_above; // the row above it in red, green, blue order
    QByteArray m_bytes;
};

} // namespace tessarine
