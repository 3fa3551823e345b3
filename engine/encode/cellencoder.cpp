/*
 * Maps each tile format to its encoder maker and the two flags the tile pipeline reads: BMP stores
 * blue first, and PNG and WebP cells are slow.
 */
#include "engine/encode/cellencoder.h"

namespace tessarine {

const TileEncoding &tileEncoding(TileFormat format)
{
    static const TileEncoding bmp{makeBmpTileEncoder, true, false};
    static const TileEncoding jpeg{makeJpegTileEncoder, false, false};
    static const TileEncoding png{makePngTileEncoder, false, true};
    static const TileEncoding webp{makeWebpTileEncoder, false, true};
    switch (format) {
    case TileFormat::Bmp: return bmp;
    case TileFormat::Jpeg: return jpeg;
    case TileFormat::Png: return png;
    case TileFormat::Webp: return webp;
    }
    // Reached only for a value outside the enum's cases, which falls back to JPEG.
    return jpeg;
}

} // namespace tessarine
