/*
 * Checks a source picture against the tile grid and hands out its cells as images laid over the
 * source's own pixel memory. setSourcePicture validates and stores the picture, cellSize divides
 * it evenly by the grid, cellRect places cell n in row-major order, and cellPicture builds the
 * cell image from that rectangle.
 */
#include "tilecutter.h"

#include "errortrap.h"

namespace tessarine {

void TileCutter::setSourcePicture(const QImage &picture)
{
    // Cleared first, so a failed check leaves no picture and cellPicture then throws
    // InvalidProcedureCall.
    m_source = QImage();
    if (picture.isNull())
        throw Failure(ErrorNumber::InvalidPicture, QStringLiteral("Invalid picture"));
    if (picture.depth() < 8)
        throw Failure(ErrorNumber::InvalidPicture,
                      QStringLiteral("Invalid picture: unsupported pixel format"));
    // Every cell must get at least one pixel each way; an unset grid skips this check.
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

QSize TileCutter::cellSize() const
{
    if (m_rows <= 0 || m_columns <= 0)
        return {};
    // Integer division drops the remainder: 103 x 50 pixels in 4 columns and 2 rows gives 25 x 25
    // cells, leaving 3 columns of pixels unused.
    return {m_source.width() / m_columns, m_source.height() / m_rows};
}

QRect TileCutter::cellRect(int n) const
{
    const QSize size = cellSize();
    // With 4 columns, n = 6 is column 2, row 1, at x = 50, y = 25 for 25 x 25 cells.
    return {(n % m_columns) * size.width(), (n / m_columns) * size.height(), size.width(),
            size.height()};
}

QImage TileCutter::cellPicture(int n) const
{
    if (m_source.isNull())
        throw Failure(ErrorNumber::InvalidProcedureCall,
                      QStringLiteral("Invalid procedure call or argument"));
    if (m_rows <= 0 || m_columns <= 0 || n < 0 || n >= cellCount())
        throw Failure(ErrorNumber::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    const QRect rect = cellRect(n);
    // Whole bytes per pixel, since setSourcePicture rejects depths below 8.
    const int bytesPerPixel = m_source.depth() / 8;
    const uchar *first = m_source.constScanLine(rect.y()) + qsizetype(rect.x()) * bytesPerPixel;
    // The source's line stride makes each cell row start at the same column of the next source
    // line.
    QImage cell(first, rect.width(), rect.height(), m_source.bytesPerLine(), m_source.format());
    if (m_source.format() == QImage::Format_Indexed8)
        cell.setColorTable(m_source.colorTable());
    return cell;
}

} // namespace tessarine
