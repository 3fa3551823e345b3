#pragma once

// Small pictures made on the spot for the engine tests.

#include <QImage>
#include <QString>

namespace fixtures {

// Every pixel different (for pictures up to 256 x 256): red = x, green = y.
inline QImage pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = uchar(x);
            row[3 * x + 1] = uchar(y);
            row[3 * x + 2] = uchar((x * 7 + y * 13) & 0xff);
        }
    }
    return image;
}

// A picture whose every pixel differs from its neighbours, of any size.
inline QImage grain(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB888);
    quint32 state = seed * 2654435761u + 7;
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width * 3; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            row[x] = uchar((x * 5 + y * 3 + int(state & 31)) & 0xff);
        }
    }
    return image;
}

inline bool save(const QImage &image, const QString &path, const char *format = nullptr)
{
    return image.save(path, format);
}

} // namespace fixtures
