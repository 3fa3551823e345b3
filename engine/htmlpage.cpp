/*
 * Builds an HTML page that lays picture references out as a table, a set number of image cells to
 * a row, and writes text files as UTF-8. buildPage wraps each reference in a cell with pageCell,
 * which escapes it with htmlEscaped, and places the cells between the Page head, row and tail
 * fragments.
 */
#include "htmlpage.h"

#include "safefile.h"
#include "tileencoder.h"

namespace tessarine {

QString htmlEscaped(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': result += QLatin1String("&amp;"); break;
        case '<': result += QLatin1String("&lt;"); break;
        case '>': result += QLatin1String("&gt;"); break;
        case '"': result += QLatin1String("&quot;"); break;
        case '\'': result += QLatin1String("&#39;"); break;
        default: result += c;
        }
    }
    return result;
}

QString pageCell(const QString &reference)
{
    // The escaped single quote keeps a reference from closing the single-quoted src attribute
    // early.
    return QLatin1String("<td><img src='") + htmlEscaped(reference) + QLatin1String("'/></td>");
}

QString buildPage(const QStringList &references, int columns)
{
    QString page = QLatin1String(Page::Head) + QLatin1String(Page::RowStart);
    // column is the number of the next cell in the current row. With columns 2 and references a,
    // b, c: a and b fill the first row, then c starts a second row and column becomes 2.
    int column = 1;
    for (const QString &reference : references) {
        if (columns >= column) {
            page += pageCell(reference);
            ++column;
        } else {
            page += QLatin1String(Page::RowEnd) + QLatin1String(Page::RowStart) + pageCell(reference);
            column = 2;
        }
    }
    return page + QLatin1String(Page::Tail);
}

void WriteTextFile(const QString &path, const QString &text,
                   const std::function<void()> &processEvents)
{
    // processEvents runs once, before the write, and only when one is given.
    if (processEvents)
        processEvents();
    writeFileQuickly(path, text.toUtf8());
}

} // namespace tessarine
