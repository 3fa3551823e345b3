#pragma once

// What tiles and pages are called and where they go.
//
// Paths are joined plainly: the output folder text exactly as typed, one
// separator, the file name. A folder text that already ends in a separator
// thus gives a doubled one; nothing is trimmed and no folder is created.

#include "core/paths.h"

#include <QString>

namespace tessarine {

// The decimal digits of number, preceded by enough "0" to make width
// characters; a longer number is returned whole (10000 -> "10000").
QString PadWithZeros(int number, int width);

// The image's base name: its file name up to, not including, the first ".".
// "C:\a\my.dog.gif" -> "my", ".hidden.bmp" -> "".
QString baseNameOfPath(const QString &imagePath, PathStyle style = PathStyle::Native);

// base + "_" + PadWithZeros(tileNumber, 4) + extension.
QString tileFileName(const QString &baseName, int tileNumber, const QString &extension);

// folder + separator + tileFileName(base, tileNumber, extension).
QString tilePath(const QString &folder, const QString &baseName, int tileNumber,
                 const QString &extension, PathStyle style = PathStyle::Native);

// folder + separator + base + ".htm".
QString pagePath(const QString &folder, const QString &baseName,
                 PathStyle style = PathStyle::Native);

inline constexpr char BmpExtension[] = ".bmp";
inline constexpr char JpgExtension[] = ".jpg";

} // namespace tessarine
