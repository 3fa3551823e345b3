/*
 * Builds the pieces of the table page: escaping text for attributes, percent-encoding tile file
 * names, shaping one cell, and writing the page text as UTF-8.
 */
#include "engine/split/htmlpage.h"

#include "core/safefile.h"
#include "core/tilefile.h"

#include <QUrl>

namespace tessarine {

QString htmlEscaped(const QString &text)
{
    // toHtmlEscaped leaves the apostrophe alone, but pageCell quotes src with apostrophes, so it
    // is written as &#39; here.
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;"));
}

QString relativeReference(const QString &fileName)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(fileName));
}

QString pageCell(const QString &reference)
{
    return QLatin1String("<td><img src='") + htmlEscaped(reference) + QLatin1String("'/></td>");
}

void WriteTextFile(const QString &path, const QString &text,
                   const std::function<void()> &processEvents)
{
    if (processEvents)
        processEvents();
    writeFileQuickly(path, text.toUtf8());
}

} // namespace tessarine
