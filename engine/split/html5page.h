#pragma once

// The html5 page: the tiles put back together for today's browsers.
//
//   <!DOCTYPE html>
//   <html lang="en">
//   <head>
//   <meta charset="utf-8">
//   <meta name="viewport" content="width=device-width, initial-scale=1">
//   <title>Image Split</title>
//   <style>...</style>
//   </head>
//   <body>
//   <div class="picture" role="img" aria-label="ALT">
//   <img src="REF" alt="" width="TW" height="TH">      one line per tile,
//   <img src="REF" alt="" width="TW" height="TH" loading="lazy">  in tile order
//   </div>
//   </body>
//   </html>
//
// The picture is one image to assistive technology: the box carries the text
// alternative, the tiles are decorative (alt=""). The box is a CSS grid of
// equal tracks: as wide as the window but never wider than the picture, and
// always of the picture's aspect ratio, so on a narrow screen the picture is
// scaled down whole and at its width or wider it shows pixel for pixel. Each
// tile fills its grid area; the areas share their edges exactly, so no
// background can show between tiles at any width or screen density. Tiles
// whose row starts below the first screen are loaded when scrolled near.

#include <QSize>
#include <QString>

namespace tessarine::Html5Page {

// The picture as the page shows it: rows x columns tiles of tileSize pixels,
// and its text alternative.
struct Picture
{
    int rows = 1;
    int columns = 1;
    QSize tileSize;
    QString alt;
};

// Everything before the first tile.
QString head(const Picture &picture);

// One tile: reference is written as given (HTML-escaped), with the tile's own
// width and height; lazy adds loading="lazy".
QString cell(const QString &reference, QSize tileSize, bool lazy);

// Whether the tiles of grid row `row` (from 0) are loaded lazily: those whose
// row starts at or below the first screen's height at the picture's own size.
bool loadsLazily(int row, int tileHeight);

// The height of the first screen, in CSS pixels (a full-HD screen's).
inline constexpr int FirstScreenHeight = 1080;

// A tile's full path as a reference: like relativeReference, its UTF-8 bytes
// with every one but letters, digits, "-._~" and the separators written as
// %XX, so any file name reaches the browser as it is. A leading "//" (the
// root folder's tiles) is written "/", which a browser would take for a host.
// "/home/me/my photo#1_0001.png" -> "/home/me/my%20photo%231_0001.png".
QString fullPathReference(const QString &path);

inline constexpr char Tail[] = "</div>\n</body>\n</html>\n";

} // namespace tessarine::Html5Page
