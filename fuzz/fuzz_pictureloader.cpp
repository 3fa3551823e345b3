// Picture loading, over any bytes: the first input byte picks the file name's
// extension, the rest is the file. The loader either gives a 24-bit picture
// within the pixel cap or fails with a Failure; it never crashes, and a
// header that claims a huge size is refused before the pixels are allocated
// (libFuzzer's malloc limit catches an allocation far beyond the cap).

#include "core/errortrap.h"
#include "engine/decode/pictureloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace tessarine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_pictureloader";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv); // Qt's image plugins
    static QTemporaryDir folder;
    static const char *extensions[] = {".jpg", ".png", ".gif", ".bmp", ".webp", ".tif", ".dat", ""};
    if (size < 1)
        return 0;
    const QString path = folder.filePath(QStringLiteral("input")
                                         + QLatin1String(extensions[data[0] % 8]));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data + 1), qint64(size - 1));
    }
    try {
        const QImage picture = loadPicture(path).picture;
        if (picture.isNull() || picture.format() != QImage::Format_RGB888
            || qint64(picture.width()) * picture.height() > kMaxPicturePixels) {
            std::fprintf(stderr, "loadPicture returned a %d x %d picture of format %d\n",
                         picture.width(), picture.height(), int(picture.format()));
            std::abort();
        }
    } catch (const Failure &) {
    }
    QFile::remove(path);
    return 0;
}
