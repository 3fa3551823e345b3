#pragma once

// The light scrambling under which the sample list is stored in the settings
// (so the stored value is not a plain list of paths). It hides nothing from a
// determined reader; it only keeps the value from being edited by accident.
//
// The scrambler works on codes 1 to 255: the UTF-8 bytes of a text. Each code
// is shifted by the code of the key's next character, wrapping within 1..255,
// so the scrambled form never holds code 0. It is kept as a string whose
// characters are U+0001 to U+00FF, one per code, and unscrambling gives the
// original text back exactly.
//
// Codes are counted with 16-bit signed integers: a text of more than 32767
// codes fails with an overflow Failure before any work is done. The yield
// callback runs once per code, so the window can repaint during a long list.

#include <QByteArray>
#include <QString>

#include <functional>

namespace tessarine {

// The key under which the sample list is stored.
inline constexpr char SampleListKey[] = "wrenfold";

// The most codes a text may have.
inline constexpr int ScrambleLimit = 32767;

using YieldFunction = std::function<void()>;

// Code level: every byte of codes is one code (1..255), every byte of key one
// key code. The key must not be empty.
QByteArray shiftScrambleCodes(const QByteArray &codes, const QByteArray &key,
                              const YieldFunction &yield = {});
QByteArray shiftUnscrambleCodes(const QByteArray &codes, const QByteArray &key,
                                const YieldFunction &yield = {});

// Text level: ShiftScramble takes any text (its UTF-8 bytes are the codes)
// and returns the scrambled codes as U+0001..U+00FF. ShiftUnscramble takes
// such a string (a character above U+00FF counts as "?") and decodes the
// unscrambled codes as UTF-8.
QString ShiftScramble(const QString &text, const QString &key, const YieldFunction &yield = {});
QString ShiftUnscramble(const QString &text, const QString &key, const YieldFunction &yield = {});

} // namespace tessarine
