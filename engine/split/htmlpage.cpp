#include "engine/split/htmlpage.h"

#include "core/safefile.h"
#include "core/tilefile.h"

#include <QUrl>

namespace tessarine {

QString htmlEscaped(const QString &text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;"));
}

QString relativeReference(const QString &fileName)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(fileName));
}

QString fullPathReference(const QString &path)
{
    QString reference;
    reference.reserve(path.size());
    for (const QChar c : path) {
        if (c == QLatin1Char('%'))
            reference += QLatin1String("%25");
        else if (c == QLatin1Char('#'))
            reference += QLatin1String("%23");
        else if (c == QLatin1Char('?'))
            reference += QLatin1String("%3F");
        else
            reference += c;
    }
    return reference;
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
