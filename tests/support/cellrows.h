#pragma once

// Feeds a cell of a larger picture to a cell encoder as the tile pipeline
// does: in batches of 7 rows, read in place (the picture's own row stride).

#include <QImage>
#include <QRect>

#include <algorithm>

template<typename Encoder>
bool encodeCell(Encoder &encoder, const QImage &source, const QRect &cell)
{
    for (int y = 0; y < cell.height(); y += 7) {
        const int count = std::min(7, cell.height() - y);
        if (!encoder.addRows(source.constScanLine(cell.y() + y) + 3 * cell.x(),
                             source.bytesPerLine(), count))
            return false;
    }
    return encoder.finish();
}
