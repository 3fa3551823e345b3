// The band-by-band JPEG reader of the split run, over any bytes: opening and
// reading every band never crashes, and where both it and the whole-picture
// loader decode a file, the rows are the same pixels (the reader gives blue,
// green, red as stored; the loader red, green, blue, turned as the EXIF
// orientation says) and both find the file damaged or both find it whole.

#include "core/errortrap.h"
#include "engine/decode/jpegsource.h"
#include "engine/decode/pictureloader.h"

#include <QFile>
#include <QPoint>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace tessarine;

namespace {
// Pictures larger than this are only opened: reading them would make each
// run slow, and their size alone is what the header says.
constexpr qint64 kMaxReadPixels = 1 << 18;
constexpr int kBand = 16;

// Where stored pixel x, y of a width x height picture is shown under an
// EXIF orientation (1 to 8), worked out here from the orientations' meaning.
QPoint shownAt(int x, int y, int width, int height, int orientation)
{
    switch (orientation) {
    case 2: return {width - 1 - x, y}; // mirrored
    case 3: return {width - 1 - x, height - 1 - y}; // half a turn
    case 4: return {x, height - 1 - y}; // upside down
    case 5: return {y, x}; // mirrored along the main diagonal
    case 6: return {height - 1 - y, x}; // a quarter turn clockwise
    case 7: return {height - 1 - y, width - 1 - x}; // along the other diagonal
    case 8: return {y, width - 1 - x}; // a quarter turn anticlockwise
    default: return {x, y};
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("input.jpg"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    JpegBandReader reader;
    if (!reader.open(path))
        return 0;
    const int width = reader.width();
    const int height = reader.height();
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "an opened JPEG of %d x %d pixels\n", width, height);
        std::abort();
    }
    if (qint64(width) * height > kMaxReadPixels)
        return 0;
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * 3;
    std::vector<unsigned char> rows(size_t(stride) * size_t(height));
    bool complete = true;
    for (int y = 0; y < height && complete; y += kBand)
        complete = reader.readRows(rows.data() + std::ptrdiff_t(y) * stride, stride,
                                   std::min(kBand, height - y));
    if (!complete)
        return 0;
    reader.finish();
    const QString damage = reader.damageText();

    QImage picture;
    QString loaderDamage;
    try {
        LoadedPicture loaded = loadPicture(path);
        picture = loaded.picture;
        loaderDamage = loaded.damage;
    } catch (const Failure &) {
        return 0;
    }
    if (damage.isEmpty() != loaderDamage.isEmpty()) {
        std::fprintf(stderr, "the reader finds \"%s\", the loader \"%s\"\n", qPrintable(damage),
                     qPrintable(loaderDamage));
        std::abort();
    }
    const int orientation = reader.orientation();
    const bool swapped = orientation >= 5 && orientation <= 8;
    const int shownWidth = swapped ? height : width;
    const int shownHeight = swapped ? width : height;
    if (picture.width() != shownWidth || picture.height() != shownHeight) {
        std::fprintf(stderr, "the reader says %d x %d turned by %d, the loader %d x %d\n", width,
                     height, orientation, picture.width(), picture.height());
        std::abort();
    }
    for (int y = 0; y < height; ++y) {
        const unsigned char *bgr = rows.data() + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < width; ++x) {
            const QPoint at = shownAt(x, y, width, height, orientation);
            const uchar *rgb = picture.constScanLine(at.y()) + 3 * at.x();
            if (bgr[3 * x] != rgb[2] || bgr[3 * x + 1] != rgb[1] || bgr[3 * x + 2] != rgb[0]) {
                std::fprintf(stderr, "pixel %d,%d differs between the reader and the loader\n", x, y);
                std::abort();
            }
        }
    }
    return 0;
}
