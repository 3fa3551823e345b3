#pragma once

// The grid cutter: divides one decoded picture into rows x columns cells of
// equal size and hands out the picture of each cell.
//
// A cell is floor(width / columns) x floor(height / rows) pixels; the pixels
// that remain at the right and at the bottom belong to no cell. Cells are
// numbered from 0 in reading order: cell n lies in grid row n / columns and
// grid column n % columns.

#include <QImage>

namespace tessarine {

class TileCutter
{
public:
    void setRows(int rows) { m_rows = rows; }
    void setColumns(int columns) { m_columns = columns; }
    // Replaces the source picture. Throws Failure when the picture is empty or
    // so small that a cell would hold no pixel; the previous source is then
    // dropped, so no stale cell can come out afterwards.
    void setSourcePicture(const QImage &picture);

    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    int cellCount() const { return m_rows * m_columns; }
    QSize cellSize() const;
    const QImage &sourcePicture() const { return m_source; }
    // Where cell n lies in the source picture.
    QRect cellRect(int n) const;

private:
    int m_rows = 0;
    int m_columns = 0;
    QImage m_source;
};

} // namespace tessarine
