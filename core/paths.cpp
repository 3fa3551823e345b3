#include "core/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace tessarine {

QChar separator(PathStyle style)
{
    return style == PathStyle::Windows ? QLatin1Char('\\') : QLatin1Char('/');
}

namespace {

// One pass from left to right over non-overlapping pairs: a run of two
// separators becomes one, three become two, four become two.
QString joinPairs(QStringView text, QChar sep)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        result.append(text[i]);
        if (text[i] == sep && i + 1 < text.size() && text[i + 1] == sep)
            ++i;
    }
    return result;
}

#ifndef Q_OS_WIN
bool statPath(const QString &path, struct stat &info, bool followLinks)
{
    if (path.isEmpty())
        return false;
    const QByteArray name = QFile::encodeName(path);
    if (name.contains('\0'))
        return false;
    return (followLinks ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info)) == 0;
}

#endif
} // namespace

#ifdef Q_OS_WIN
bool IsExistingFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool IsExistingFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}
#else
bool IsExistingFile(const QString &path)
{
    struct stat info
    {};
    return statPath(path, info, true) && S_ISREG(info.st_mode);
}

bool IsExistingFolder(const QString &path)
{
    struct stat info
    {};
    return statPath(path, info, true) && S_ISDIR(info.st_mode);
}

#endif

QString NormalisePath(const QString &path, PathStyle style)
{
    const QChar sep = separator(style);
    if (path.isEmpty() || path.front() != sep)
        return joinPairs(path, sep);
    qsizetype k = 1;
    while (k < path.size() && path[k] == sep)
        ++k;
    // Windows keeps a network path's two leading separators; a POSIX path has
    // one root.
    const QString lead = style == PathStyle::Windows ? QString(2, sep) : QString(sep);
    return lead + joinPairs(QStringView(path).mid(k), sep);
}

QString FileNameOfPath(const QString &path, PathStyle style)
{
    const qsizetype last = path.lastIndexOf(separator(style));
    return last < 0 ? path : path.mid(last + 1);
}

#ifdef Q_OS_WIN
bool FileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

int fileAttributes(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || (!info.exists() && !info.isSymLink()))
        return -1;
    int value = 0;
    if (info.isSymLink())
        value |= Attribute::ReparsePoint;
    if (!info.isWritable())
        value |= Attribute::ReadOnly;
    if (info.isHidden())
        value |= Attribute::Hidden;
    value |= info.isDir() ? Attribute::Directory : Attribute::Archive;
    return value;
}
#else
bool FileExists(const QString &path)
{
    struct stat info
    {};
    return statPath(path, info, true);
}

int fileAttributes(const QString &path)
{
    struct stat own
    {};
    if (!statPath(path, own, false))
        return -1;
    int value = 0;
    struct stat target = own;
    if (S_ISLNK(own.st_mode)) {
        value |= Attribute::ReparsePoint;
        if (!statPath(path, target, true))
            target = own; // a dangling link: only what the link itself shows
    }
    if (!(target.st_mode & S_IWUSR))
        value |= Attribute::ReadOnly;
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    if (FileNameOfPath(trimmed, PathStyle::Posix).startsWith(QLatin1Char('.'))
        && trimmed != QLatin1String(".") && trimmed != QLatin1String("..")
        && !trimmed.endsWith(QLatin1String("/.")) && !trimmed.endsWith(QLatin1String("/..")))
        value |= Attribute::Hidden;
    if (S_ISDIR(target.st_mode)) {
        value |= Attribute::Directory;
        // A dot-folder is a program's own storage, as a hidden system folder is.
        if (value & Attribute::Hidden)
            value |= Attribute::System;
    } else if (S_ISREG(target.st_mode))
        value |= Attribute::Archive;
    return value;
}

#endif

} // namespace tessarine
