#pragma once

// How close a lossy tile is to its cell.

#include <QImage>

#include <cmath>
#include <limits>

// Peak signal-to-noise ratio of b against a, in decibels, over all three
// channels (infinite when they are equal).
inline double psnr(const QImage &a, const QImage &b)
{
    double squares = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
                squares += double(d) * d;
        }
    if (squares == 0)
        return std::numeric_limits<double>::infinity();
    return 10 * std::log10(255.0 * 255.0 * 3 * a.width() * a.height() / squares);
}
