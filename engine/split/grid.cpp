/*
 * TileCutter holds a source picture only after checking it against its rows and columns. Grid
 * turns rows, columns and a picture size into cell sizes and rectangles, using whole-pixel
 * division.
 */
#include "engine/split/grid.h"

#include "core/errortrap.h"

namespace tessarine {

void TileCutter::setSourcePicture(const QImage &picture)
{
    // The old source is cleared first, so any throw below leaves no picture behind.
    m_source = QImage();
    if (picture.isNull())
        throw Failure(ErrorNumber::InvalidPicture, QStringLiteral("Invalid picture"));
    if (picture.depth() < 8)
        throw Failure(ErrorNumber::InvalidPicture,
                      QStringLiteral("Invalid picture: unsupported pixel format"));
    // The size is checked only once both counts are set: with 3 columns, a picture 2 pixels wide
    // is refused.
    if (m_rows > 0 && m_columns > 0 && (picture.width() < m_columns || picture.height() < m_rows))
        throw Failure(ErrorNumber::InvalidPicture,
                      QStringLiteral("The picture is too small to cut: %1 x %2 pixels cannot make "
                                     "%3 rows and %4 columns of tiles")
                          .arg(picture.width())
                          .arg(picture.height())
                          .arg(m_rows)
                          .arg(m_columns));
    m_source = picture;
}

QSize Grid::cellSize() const
{
    if (rows <= 0 || columns <= 0)
        return {};
    // For a 1001 x 600 picture with 3 columns and 2 rows, each cell is 333 x 300, and 2 pixels on
    // the right stay uncut.
    return {picture.width() / columns, picture.height() / rows};
}

QRect Grid::cellRect(int n) const
{
    const QSize size = cellSize();
    // With 3 columns and 333 x 300 cells, cell 4 lies in column 1 and row 1, at (333, 300).
    return {(n % columns) * size.width(), (n / columns) * size.height(), size.width(),
            size.height()};
}

} // namespace tessarine
