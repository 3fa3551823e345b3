#pragma once

// The PNG cell encoder: lossless, 8-bit truecolour, written row by row as the
// rows arrive (libspng's progressive encoder), so only the compressed file
// grows in memory. Kept by one worker thread and reused tile after tile, like
// JpegCellEncoder.
//
// Compression is chosen for speed (stated once in pngtile.cpp): zlib level 1
// and the "up" filter on every row.

#include <QByteArray>

#include <cstddef>
#include <cstdint>

struct spng_ctx;

namespace tessarine {

class PngCellEncoder
{
public:
    PngCellEncoder() = default;
    ~PngCellEncoder();
    PngCellEncoder(const PngCellEncoder &) = delete;
    PngCellEncoder &operator=(const PngCellEncoder &) = delete;

    // Starts a cell of width x height pixels, its rows in blue, green, red
    // order (or red, green, blue when rgb is true). A non-empty iccProfile is
    // stored whole in an iCCP chunk. False when the encoder cannot start.
    bool begin(int width, int height, bool rgb, const QByteArray &iccProfile);
    // Takes the next `count` rows of the cell.
    bool addRows(const unsigned char *first, std::ptrdiff_t stride, int count);
    // Finishes the cell (false unless every row came); its bytes stay valid
    // until the next begin().
    bool finish();
    const QByteArray &bytes() const { return m_bytes; }
    // Drops a cell that will not be finished.
    void abandon();

private:
    spng_ctx *m_ctx = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_nextRow = 0;
    bool m_rgb = false;
    QByteArray m_profile; // kept while the encoder may read it
    QByteArray m_row; // one row in red, green, blue order
    QByteArray m_bytes;
};

} // namespace tessarine
