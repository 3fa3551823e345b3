#include "engine/split/html5page.h"

#include "engine/split/htmlpage.h"

#include <QUrl>

namespace tessarine::Html5Page {

namespace {

// The box is a grid of equal tracks that split its width and height exactly,
// each tile filling its area (display:block, so no line box adds a gap under
// it). minmax(0, 1fr) keeps a track from growing to a tile's own size when
// the box is narrower than the picture.
QString style(const Picture &picture)
{
    const int width = picture.columns * picture.tileSize.width();
    const int height = picture.rows * picture.tileSize.height();
    return QStringLiteral("body{margin:0}\n"
                          ".picture{display:grid;"
                          "grid-template-columns:repeat(%1,minmax(0,1fr));"
                          "grid-template-rows:repeat(%2,minmax(0,1fr));"
                          "width:100%;max-width:%3px;aspect-ratio:%3/%4}\n"
                          ".picture img{display:block;width:100%;height:100%}\n")
        .arg(picture.columns)
        .arg(picture.rows)
        .arg(width)
        .arg(height);
}

} // namespace

QString head(const Picture &picture)
{
    return QStringLiteral(
               "<!DOCTYPE html>\n"
               "<html lang=\"en\">\n"
               "<head>\n"
               "<meta charset=\"utf-8\">\n"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
               "<title>Image Split</title>\n"
               "<style>\n")
        + style(picture)
        + QStringLiteral("</style>\n"
                         "</head>\n"
                         "<body>\n"
                         "<div class=\"picture\" role=\"img\" aria-label=\"")
        + htmlEscaped(picture.alt) + QStringLiteral("\">\n");
}

QString cell(const QString &reference, QSize tileSize, bool lazy)
{
    // One pass: a reference holds "%XX", which a later arg() would take
    // for one of its own markers.
    return QStringLiteral("<img src=\"%1\" alt=\"\" width=\"%2\" height=\"%3\"%4>\n")
        .arg(htmlEscaped(reference), QString::number(tileSize.width()),
             QString::number(tileSize.height()),
             lazy ? QStringLiteral(" loading=\"lazy\"") : QString());
}

bool loadsLazily(int row, int tileHeight)
{
    return qint64(row) * tileHeight >= FirstScreenHeight;
}

QString fullPathReference(const QString &path)
{
#ifdef Q_OS_WIN
    const QByteArray separators("/\\:"); // and the drive's colon
    const QString local = path;
#else
    const QByteArray separators("/");
    // A path that starts with "//" (a tile in the root folder "/") would be
    // read as a host name: one "/" names the same file.
    QString local = path;
    while (local.startsWith(QLatin1String("//")))
        local.remove(0, 1);
#endif
    return QString::fromLatin1(QUrl::toPercentEncoding(local, separators));
}

} // namespace tessarine::Html5Page
