#pragma once

// The file formats a tile can be saved in. The window offers BMP and JPEG;
// tessarine-split adds PNG (lossless) and WebP (at the quality, lossless at
// 100) for pages made to be published.

namespace tessarine {

enum class TileFormat { Bmp, Jpeg, Png, Webp };

// ".bmp", ".jpg", ".png" or ".webp".
inline const char *tileExtension(TileFormat format)
{
    switch (format) {
    case TileFormat::Bmp: return ".bmp";
    case TileFormat::Jpeg: return ".jpg";
    case TileFormat::Png: return ".png";
    case TileFormat::Webp: return ".webp";
    }
    return ".bmp";
}

// Whether tiles of this format are saved at the quality value (JPEG, WebP).
inline bool takesQuality(TileFormat format)
{
    return format == TileFormat::Jpeg || format == TileFormat::Webp;
}

} // namespace tessarine
