#pragma once

// Telling a damaged BMP or GIF file from a whole one.
//
// Qt's readers decode a BMP or GIF file that ends early, or a GIF whose
// compressed data is corrupt, as far as they can and fill the rest with one
// colour, without saying so. These checks read the file's own structure (the
// sizes its header declares, the blocks and codes of a GIF's first picture)
// and say what is missing, so that the run can tell the user. They look at
// nothing a decoder does not: a BMP's pixel values or a GIF's colours that
// were changed on the way cannot be told from real ones.

#include <QString>

#include <cstddef>

namespace tessarine {

// The damage texts, completing "Damaged picture: <path> (...)"; the BMP
// reader names missing rows with the same words.
namespace Damage {
inline constexpr char BmpRows[] = "the file ends before its last row of pixels";
inline constexpr char GifEnds[] = "the file ends before its last pixel";
inline constexpr char GifShort[] = "its picture data ends before its last pixel";
inline constexpr char GifCorrupt[] = "its picture data is corrupt";
} // namespace Damage

// What is wrong with the BMP or GIF file held in data, in a few words, or
// an empty text when its picture is whole (or the file is neither format, or
// too broken for any reader to decode).
QString pictureFileDamage(const unsigned char *data, std::size_t size);

// The same for the file at path; an empty text when it cannot be read.
QString pictureFileDamage(const QString &path);

} // namespace tessarine
