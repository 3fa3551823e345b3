#pragma once

// The JPEG tile encoder. It takes a cell a few rows at a time from the
// decoded rows (a pointer and a row stride) and reads them where they are, so
// a cell never needs to be whole in memory. Rows come top row first. It is
// meant to be kept by one worker thread and reused for tile after tile: its
// libjpeg state and its output buffer are set up once.

#include "engine/channelorder.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tessarine {

// A JPEG cell encoder with fixed settings, stated once in jpegtile.cpp
// (applyJpegSettings): baseline JFIF, 4:2:0, quality min(q, 100), the DCT
// that TurboJPEG picks for that quality, nothing taken from the environment.
class JpegCellEncoder
{
public:
    JpegCellEncoder();
    ~JpegCellEncoder();
    JpegCellEncoder(const JpegCellEncoder &) = delete;
    JpegCellEncoder &operator=(const JpegCellEncoder &) = delete;

    // Starts a cell of width x height pixels, its rows in the given channel
    // order. False when the encoder
    // cannot start (the tile then fails with an encoder error). An ICC
    // profile, when given, is written into the file (APP2 markers after the
    // JFIF one), so the tile is shown in the picture's colours.
    bool begin(int width, int height, std::uint8_t quality,
               ChannelOrder channels = ChannelOrder::BlueFirst, const QByteArray &iccProfile = {});
    // Takes the next `count` rows of the cell.
    bool addRows(const unsigned char *first, std::ptrdiff_t stride, int count);
    // Finishes the cell; its bytes stay valid until the next begin().
    bool finish();
    const QByteArray &bytes() const { return m_bytes; }
    // Drops a cell that will not be finished.
    void abandon();

    struct State; // libjpeg's state, reached from its callbacks

private:
    std::unique_ptr<State> d;
    QByteArray m_bytes;
};

} // namespace tessarine
