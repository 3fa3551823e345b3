#include "engine/split/tilenaming.h"

namespace tessarine {

QString PadWithZeros(int number, int width)
{
    return QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0'));
}

QString baseNameOfPath(const QString &imagePath, PathStyle style)
{
    // A name that is not valid UTF-8 is written into the pages and the
    // tiles' names with U+FFFD where its odd bytes were.
    const QString name = withKeptBytesReplaced(FileNameOfPath(imagePath, style));
    return name.left(name.indexOf(QLatin1Char('.'))); // left(-1) is the whole name
}

QString tileFileName(const QString &baseName, int tileNumber, const QString &extension)
{
    return baseName + QLatin1Char('_') + PadWithZeros(tileNumber, 4) + extension;
}

QString tilePath(const QString &folder, const QString &baseName, int tileNumber,
                 const QString &extension, PathStyle style)
{
    return folder + separator(style) + tileFileName(baseName, tileNumber, extension);
}

QString pagePath(const QString &folder, const QString &baseName, PathStyle style)
{
    return folder + separator(style) + baseName + QLatin1String(".htm");
}

} // namespace tessarine
