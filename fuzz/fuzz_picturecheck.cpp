// The damage check of BMP and GIF files, over any bytes: it never reads past
// the data or crashes, gives one of its own texts or none, and for a BMP of
// plain rows says the file ends early exactly when the rows its header
// declares do not fit in it (worked out here with wider numbers).

#include "engine/decode/picturecheck.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace tessarine;

namespace {

unsigned le(const uint8_t *p, int bytes)
{
    unsigned value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}

// For a BMP with a 40-byte or longer header and plain rows: whether its rows
// go past the end; -1 when the file is not one of those.
int plainRowsEndEarly(const uint8_t *data, size_t size)
{
    if (size < 54 || data[0] != 'B' || data[1] != 'M' || le(data + 14, 4) < 40)
        return -1;
    const long long width = int(le(data + 18, 4));
    const long long height = int(le(data + 22, 4));
    const unsigned bits = le(data + 28, 2);
    const unsigned compression = le(data + 30, 4);
    if (width <= 0 || height == 0 || (compression != 0 && compression != 3 && compression != 6))
        return -1;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return -1;
    using Wide = unsigned __int128;
    const Wide stride = static_cast<Wide>(width * bits + 31) / 32 * 4;
    const Wide end = le(data + 10, 4) + stride * static_cast<Wide>(height < 0 ? -height : height);
    return end > size ? 1 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An exact copy, so that a read past the end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    const QString damage = pictureFileDamage(bytes.data(), bytes.size());
    static const char *known[] = {"", "the file ends before its last row of pixels",
                                  "the file ends before its last pixel",
                                  "its picture data ends before its last pixel",
                                  "its picture data is corrupt"};
    bool isKnown = false;
    for (const char *text : known)
        isKnown = isKnown || damage == QLatin1String(text);
    if (!isKnown) {
        std::fprintf(stderr, "unknown damage text \"%s\"\n", qPrintable(damage));
        std::abort();
    }
    const int model = plainRowsEndEarly(bytes.data(), bytes.size());
    if (model >= 0 && model != int(!damage.isEmpty())) {
        std::fprintf(stderr, "the model says %s, the check \"%s\"\n",
                     model ? "ends early" : "whole", qPrintable(damage));
        std::abort();
    }
    return 0;
}
