#pragma once

// Broken, hostile and huge picture files, made on the spot: valid pictures
// encoded by Qt (GIF by hand, Qt has no GIF writer), then cut short, bit
// flipped or given headers that claim enormous sizes.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace hostile {

// The picture encoded as "jpg", "png" or "bmp" by Qt, or as "gif" by hand.
QByteArray encode(const QImage &image, const char *format);

// A GIF of the picture with a palette of four colours (the picture is mapped
// to them), LZW codes kept at three bits by clearing every two pixels.
QByteArray gif(const QImage &image);

// The first `keep` bytes.
QByteArray truncated(const QByteArray &bytes, qsizetype keep);

// `count` bits flipped at places chosen by `seed`, after the first `skip`
// bytes (so the signature stays and the file still reaches its decoder).
QByteArray bitFlipped(const QByteArray &bytes, quint32 seed, int count, qsizetype skip);

// Headers that claim a width x height picture with almost no data behind.
QByteArray pngBomb(quint32 width, quint32 height);
QByteArray bmpBomb(qint32 width, qint32 height);
QByteArray gifBomb(quint16 width, quint16 height);
// A valid small JPEG with the frame header's size patched (JPEG sizes are
// 16-bit: 65535 x 65535 is the most a header can claim).
QByteArray jpegBomb(quint16 width, quint16 height);

// Tiny files that claim big pictures their data does not fill. A GIF whose
// frame (interlaced or not) breaks off after 16 pixels; a bottom-up BMP of
// 8 or 4-bit runs: a few rows of runs, then the picture's end code
// (`ended`) or nothing; an interlaced 16-bit RGBA PNG whose data stream
// ends after five bytes.
QByteArray gifFrameBomb(quint16 width, quint16 height, bool interlaced);
QByteArray bmpRunsBomb(qint32 width, qint32 height, int bits, bool ended);
QByteArray pngInterlacedBomb(quint32 width, quint32 height);

} // namespace hostile
