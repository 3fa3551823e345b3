#pragma once

// The grid: how a picture divides into rows x columns cells of equal size.
// The tile pipeline cuts by it; TileCutter holds a picture loaded whole for
// the run, checked against the grid.
//
// A cell is floor(width / columns) x floor(height / rows) pixels; the pixels
// that remain at the right and at the bottom belong to no cell. Cells are
// numbered from 0 in reading order: cell n lies in grid row n / columns and
// grid column n % columns.

#include <QImage>
#include <QRect>
#include <QSize>

namespace tessarine {

// The grid rule, shared by the cutter, the tile pipeline and the tests.
struct Grid
{
    int rows = 0;
    int columns = 0;
    QSize picture;

    int cellCount() const { return rows * columns; }
    // Empty while rows or columns is not above 0.
    QSize cellSize() const;
    // Where cell n lies in the picture.
    QRect cellRect(int n) const;
};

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
    QSize cellSize() const { return grid().cellSize(); }
    const QImage &sourcePicture() const { return m_source; }
    Grid grid() const { return {m_rows, m_columns, m_source.size()}; }
    // Where cell n lies in the source picture.
    QRect cellRect(int n) const { return grid().cellRect(n); }

private:
    int m_rows = 0;
    int m_columns = 0;
    QImage m_source;
};

} // namespace tessarine
