// The band-by-band JPEG reader of the split run, over any bytes: opening and
// reading every band never crashes, and where both it and the whole-picture
// loader decode a file, the rows are the same pixels (the reader gives blue,
// green, red; the loader red, green, blue) and both find the file damaged or
// both find it whole.

#include "core/errortrap.h"
#include "engine/decode/jpegsource.h"
#include "engine/decode/pictureloader.h"

#include <QFile>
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
    if (picture.width() != width || picture.height() != height) {
        std::fprintf(stderr, "the reader says %d x %d, the loader %d x %d\n", width, height,
                     picture.width(), picture.height());
        std::abort();
    }
    for (int y = 0; y < height; ++y) {
        const uchar *rgb = picture.constScanLine(y);
        const unsigned char *bgr = rows.data() + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < width; ++x) {
            if (bgr[3 * x] != rgb[3 * x + 2] || bgr[3 * x + 1] != rgb[3 * x + 1]
                || bgr[3 * x + 2] != rgb[3 * x]) {
                std::fprintf(stderr, "pixel %d,%d differs between the reader and the loader\n", x, y);
                std::abort();
            }
        }
    }
    return 0;
}
