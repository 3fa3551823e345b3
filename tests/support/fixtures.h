#pragma once

// Small pictures made on the spot for the engine tests.

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>
#include <QTest>
#include <QtEndian>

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

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The file's bytes; a missing file reads as "<missing>", which no picture
// file equals.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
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

// A PNG chunk: length, type, data and CRC, for PNG files made by hand.
inline QByteArray pngChunk(const char *type, const QByteArray &data)
{
    const QByteArray body = QByteArray(type, 4) + data;
    quint32 crc = 0xffffffffu;
    for (const char byte : body) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    QByteArray length(4, '\0');
    qToBigEndian(quint32(data.size()), length.data());
    QByteArray check(4, '\0');
    qToBigEndian(~crc, check.data());
    return length + body + check;
}

inline bool save(const QImage &image, const QString &path, const char *format = nullptr)
{
    return image.save(path, format);
}

} // namespace fixtures
