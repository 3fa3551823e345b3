#pragma once

// What every tile encoder is to the tile pipeline: a cell is begun, given its
// rows a batch at a time (top row first, a pointer and a row stride, three
// bytes a pixel), then finished into its file or abandoned. An encoder is
// kept by one worker thread and reused for cell after cell, so what it sets
// up once (a libjpeg state, an output buffer) is not set up per tile.
//
// A new tile format is an encoder file of its own and one line in
// tileEncoding() (cellencoder.cpp).

#include "engine/channelorder.h"
#include "engine/tileformat.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tessarine {

// One tile to encode.
struct CellSpec
{
    QString path;
    int width = 0;
    int height = 0;
    std::uint8_t quality = 0; // for the formats that take one
    ChannelOrder channels = ChannelOrder::BlueFirst;
    QByteArray iccProfile; // carried by the formats that can, when not empty
};

class CellEncoder
{
public:
    virtual ~CellEncoder() = default;

    // Each throws Failure, the tile's outcome, when the tile cannot be made.
    virtual void begin(const CellSpec &cell) = 0;
    virtual void addRows(const unsigned char *first, std::ptrdiff_t stride, int count) = 0;
    // Puts the finished tile in place under its path.
    virtual void finish() = 0;
    // Drops a cell that will not be finished; never throws.
    virtual void abandon() = 0;
};

// What the tile pipeline needs to know of a format besides its encoder.
struct TileEncoding
{
    std::unique_ptr<CellEncoder> (*make)();
    // Its files store blue first: rows are then decoded blue first for it.
    bool storesBlueFirst = false;
    // Its cells take far longer to encode than their rows to decode, so they
    // are shared out among every worker.
    bool slowCells = false;
};

const TileEncoding &tileEncoding(TileFormat format);

// The makers tileEncoding() hands out, one in each encoder's file.
std::unique_ptr<CellEncoder> makeBmpTileEncoder();
std::unique_ptr<CellEncoder> makeJpegTileEncoder();
std::unique_ptr<CellEncoder> makePngTileEncoder();
std::unique_ptr<CellEncoder> makeWebpTileEncoder();

} // namespace tessarine
