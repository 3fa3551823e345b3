/*
 * Picks the folder the program's own files are read from: the program folder when it holds any of
 * them, else the first candidate that does, else the program folder again.
 */
#include "app/datafolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tessarine {

namespace {

// A single one of the four marks is enough, so a folder that holds only some of the files still
// counts.
bool holdsProgramFiles(const QString &folder)
{
    const QDir dir(folder);
    return QFileInfo(dir.filePath(QStringLiteral("x/o.cjs"))).isFile()
        || QFileInfo(dir.filePath(QStringLiteral("HAND-M.CUR"))).isFile()
        || QFileInfo(dir.filePath(QStringLiteral("drag.ico"))).isFile()
        || QFileInfo(dir.filePath(QStringLiteral("Samples"))).isDir();
}

} // namespace

QString dataFolder(const QString &programFolder)
{
    if (holdsProgramFiles(programFolder))
        return programFolder;
    // cleanPath folds away the "." and ".." parts that joining the relative path may leave.
    QStringList candidates{QDir::cleanPath(programFolder + QLatin1Char('/')
                                           + QStringLiteral(TESSARINE_DATA_FROM_PROGRAM))};
#ifdef TESSARINE_DATA_FOLDER
    candidates.append(QStringLiteral(TESSARINE_DATA_FOLDER));
#endif
    for (const QString &candidate : candidates) {
        if (holdsProgramFiles(candidate))
            return candidate;
    }
    return programFolder;
}

QString dataFolder()
{
    return dataFolder(QCoreApplication::applicationDirPath());
}

} // namespace tessarine
