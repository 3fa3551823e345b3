#pragma once

// Turns a fuzzer's bytes into the texts the routines take.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzzinput {

// One byte per character (so separators, dots and wildcards come often), or,
// when `wide` is set, pairs of bytes as UTF-16 code units (any QChar at all,
// unpaired surrogates included).
inline QString text(const uint8_t *data, size_t size, bool wide)
{
    if (!wide)
        return QString::fromLatin1(reinterpret_cast<const char *>(data),
                                   static_cast<qsizetype>(size));
    QString result(static_cast<qsizetype>(size / 2), Qt::Uninitialized);
    if (!result.isEmpty())
        std::memcpy(result.data(), data, static_cast<size_t>(result.size()) * 2);
    return result;
}

} // namespace fuzzinput
