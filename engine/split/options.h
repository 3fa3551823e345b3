#pragma once

// The output options' reading rules: how the split run turns the texts of the
// rows, columns and quality fields into numbers. Pure functions, no state.

#include "engine/tileformat.h"

#include <QString>

#include <cstdint>

namespace tessarine {

// The value of the decimal number at the start of text ("." is the decimal
// point, an exponent such as "1e3" is read too); leading blanks are skipped,
// reading stops at the first character that cannot continue the number, and
// a text that does not start with a number is 0. '3 rows' is 3, '2.5' is 2.5,
// '-1' is -1, 'x3' and '' are 0.
double numericValue(const QString &text);

// value rounded to the nearest integer, ties to even (2.5 is 2, 3.5 is 4).
double roundHalfEven(double value);

// A grid count (rows or columns): value rounded half to even into a 16-bit
// signed integer. Throws Failure 6 "Overflow" outside -32768 to 32767.
std::int16_t gridCount(double value);

// The JPEG quality byte: the whole text read as a number (else Failure 13
// "Type mismatch"), rounded half to even into a 16-bit signed integer, then
// into an unsigned byte (Failure 6 "Overflow" outside 0 to 255). '80' is 80,
// '80.6' is 81.
std::uint8_t qualityByte(const QString &text);

// The quality field's own check, run before a JPEG split: "You must input
// numeric value." when the text is not a number, "Quality must be between 0
// to 255" when its value lies outside 0 to 255, an empty text when it is fine.
// A text that passes always gives a quality byte.
QString qualityCheckMessage(const QString &text);

// The check a host runs before a split (SplitHost::acceptOptions), the same
// in the window and in tessarine-split: tiles of a format that takes no
// quality (BMP, PNG) need none; JPEG and WebP tiles need a quality text that
// passes qualityCheckMessage. The message to show, or an empty text when the
// run may go on.
QString qualityMessageForRun(TileFormat format, const QString &qualityText);

// The option defaults.
namespace Defaults {
inline constexpr char Rows[] = "2";
inline constexpr char Columns[] = "3";
inline constexpr char Quality[] = "80";
} // namespace Defaults

} // namespace tessarine
