#include "folderscan.h"

// Local
#include "imagelist.h"
#include "paths.h"

// Qt
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace tessarine {

namespace {

// Within one folder, names come out without regard to case, ties by exact
// name, so the rows do not depend on the order the file system keeps.
void sortNames(QStringList &names)
{
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int folded = QString::compare(a, b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
}

QString withSeparator(const QString &folder)
{
    const QChar sep = separator();
    return folder.endsWith(sep) ? folder : folder + sep;
}

Failure listingFailure(int number)
{
    switch (number) {
    case ErrorNumber::PermissionDenied:
        return Failure(number, QStringLiteral("Permission denied"));
    case ErrorNumber::PathNotFound:
        return Failure(number, QStringLiteral("Path not found"));
    default:
        return Failure(ErrorNumber::PathFileAccessError, QStringLiteral("Path/File access error"));
    }
}

// What the file system holds in one folder: its entries split into folders
// (links to folders included) and everything else.
struct FolderEntries
{
    QStringList folders;
    QStringList others;
};

#ifndef Q_OS_WIN
Failure failureFromErrno(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return listingFailure(ErrorNumber::PermissionDenied);
    case ENOENT:
    case ENOTDIR:
        return listingFailure(ErrorNumber::PathNotFound);
    default:
        return listingFailure(ErrorNumber::PathFileAccessError);
    }
}

// Reads the folder with the raw names the file system holds. A name whose
// bytes do not decode and encode back to themselves cannot be opened again
// through a QString path: such a file is left out, and such a folder is
// marked with U+FFFD so that the walk refuses it as odd.
FolderEntries readFolder(const QString &folder)
{
    const QByteArray encoded = QFile::encodeName(folder);
    if (encoded.isEmpty() || encoded.contains('\0'))
        throw listingFailure(ErrorNumber::PathNotFound);
    DIR *dir = ::opendir(encoded.constData());
    if (!dir)
        throw failureFromErrno(errno);
    const auto closeDir = qScopeGuard([dir] { ::closedir(dir); });
    const int descriptor = ::dirfd(dir);

    FolderEntries entries;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry)
            break;
        const char *raw = entry->d_name;
        if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0)
            continue;
        QString name = QFile::decodeName(raw);
        const bool namedAgain = QFile::encodeName(name) == QByteArray(raw);
        struct stat info {};
        if (::fstatat(descriptor, raw, &info, 0) == 0 && S_ISDIR(info.st_mode))
            entries.folders.append(namedAgain ? name : QChar(QChar::ReplacementCharacter) + name);
        else if (namedAgain)
            entries.others.append(name);
    }
    if (errno != 0)
        throw failureFromErrno(errno);
    return entries;
}
#else
FolderEntries readFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        throw listingFailure(ErrorNumber::PathNotFound);
    const QDir dir(folder);
    if (!dir.isReadable())
        throw listingFailure(ErrorNumber::PermissionDenied);
    const QDir::Filters all = QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    return {dir.entryList(QDir::Dirs | all, QDir::NoSort),
            dir.entryList(QDir::Files | all, QDir::NoSort)};
}
#endif

bool matchFrom(QStringView name, QStringView pattern)
{
    // Greedy matching that backs up to the last "*" on a mismatch.
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        // A "*" of the pattern is a wildcard even where the name holds a "*"
        // (a legal file-name character on POSIX).
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// The state one walk shares across its levels.
struct Walk
{
    ErrorReporter &reporter;
    const ProcessEvents &processEvents;
    QSet<QString> seen; // real paths of the folders already in the walk

    void yield() const
    {
        if (processEvents)
            processEvents();
    }

    // True the first time a folder's real path comes up in this walk.
    bool firstVisit(const QString &folder)
    {
        const QString real = QFileInfo(folder).canonicalFilePath();
        if (real.isEmpty())
            return true;
        if (seen.contains(real))
            return false;
        seen.insert(real);
        return true;
    }

    void run(QStringList &folders, bool recurse);
};

void Walk::run(QStringList &folders, bool recurse)
{
    ErrorTrap trap(QLatin1String(Location::SubDirectories), reporter);
    const QChar sep = separator();
    QStringList found; // steps 100 to 104

    // Until the first walkable folder is listed, failures are reported and the
    // walk goes on with the next statement; from then on (the listing trap) a
    // failure ends the work on the folder at hand without a message.
    bool listingTrap = false;
    const auto test = [&](int step, auto &&predicate) -> bool {
        return listingTrap ? predicate() : trap.test(step, predicate);
    };
    const auto statement = [&](int step, auto &&action) {
        if (listingTrap)
            action();
        else
            trap.step(step, action);
    };

    for (qsizetype i = 0; i < folders.size(); ++i) { // step 106
        const QString folder = folders.at(i);
        int failure = 0;
        try {
            if (!test(108, [&] { return IsExistingFolder(folder); }))
                continue;
            if (!test(110, [&] { return folder.size() < MaxPathLength; }))
                continue;
            statement(114, [&] { yield(); });
            if (!test(116, [&] { return isWalkableFolder(folder); }))
                continue;
            listingTrap = true;
            QStringList names = readFolder(folder).folders; // step 118
            sortNames(names);
            for (const QString &name : std::as_const(names)) {
                yield(); // step 120
                // Steps 124 to 130: names the walk refuses.
                if (name.size() >= MaxPathLength || NameHasOddChars(name)
                    || name.contains(u'?') || name == QLatin1String(".")
                    || name == QLatin1String(".."))
                    continue;
                const QString entry = folder + name + sep;
                if (!firstVisit(entry))
                    continue;
                found.append(entry); // steps 132 and 134
            }
        } catch (const Failure &listing) {
            failure = listing.number();
        } catch (const std::exception &) {
            failure = ErrorNumber::OutOfMemory;
        }
        // Steps 138 to 148: a folder that cannot be listed leaves the walk.
        if (failure == ErrorNumber::PermissionDenied || failure == ErrorNumber::PathNotFound) {
            const qsizetype at = folders.indexOf(folder);
            if (at >= 0) {
                folders.removeAt(at);
                if (at <= i)
                    --i;
            }
        }
    }

    if (recurse && !found.isEmpty())
        trap.step(150, [&] { run(found, true); });
    for (const QString &entry : std::as_const(found)) { // step 152
        if (!trap.test(154, [&] { return IsExistingFolder(entry); }))
            continue;
        trap.step(156, [&] { yield(); });
        if (trap.test(158, [&] { return isWalkableFolder(entry); }))
            trap.step(160, [&] { folders.append(entry); });
    }
}

} // namespace

QString folderScanPattern(const QString &extension)
{
    return QLatin1String("*.") + extension;
}

bool matchesWildcard(const QString &name, const QString &pattern)
{
    const QString foldedName = name.toCaseFolded();
    const QString foldedPattern = pattern.toCaseFolded();
    if (matchFrom(foldedName, foldedPattern))
        return true;
    // "name.*" also stands for the bare "name", as "*.*" stands for every name.
    return foldedPattern.endsWith(QLatin1String(".*"))
        && matchFrom(foldedName, QStringView(foldedPattern).chopped(2));
}

bool NameHasOddChars(const QString &name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t code = name.at(i).unicode();
        if (QChar::isHighSurrogate(code) && i + 1 < name.size()
            && name.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(name.at(i), name.at(i + 1));
            ++i;
        } else if (QChar::isSurrogate(code)) {
            code = QChar::ReplacementCharacter; // a lone half cannot be named either
        }
        if (code < 32 || (code >= 127 && code <= 159) || code == U'?'
            || code == QChar::ReplacementCharacter)
            return true;
    }
    return false;
}

QStringList ListFolderFiles(const QString &folder, const QString &pattern)
{
    const QString prefix = withSeparator(folder);
    QStringList others;
    try {
        others = readFolder(prefix).others;
    } catch (const Failure &) {
        return {};
    }
    QStringList names;
    names.reserve(others.size());
    for (const QString &name : std::as_const(others)) {
        if (matchesWildcard(name, pattern) && IsExistingFile(prefix + name))
            names.append(name);
    }
    sortNames(names);
    return names;
}

bool isWalkableFolder(const QString &folder)
{
    const int attributes = fileAttributes(folder);
    if (attributes < 0)
        throw listingFailure(ErrorNumber::PathNotFound);
    constexpr int hiddenSystem = Attribute::Directory | Attribute::Hidden | Attribute::System;
    if (attributes != hiddenSystem && attributes != (hiddenSystem | Attribute::ReparsePoint))
        return true;
    return QDir(folder).isRoot();
}

void GetSubDirectories2016(QStringList &folders, bool recurse, ErrorReporter &reporter,
                           const ProcessEvents &processEvents)
{
    Walk walk{reporter, processEvents, {}};
    for (const QString &folder : std::as_const(folders))
        walk.firstVisit(folder);
    walk.run(folders, recurse);
}

void AddFolderTreeFiles(QStringList &folders, const QString &pattern, const AppendRow &append,
                        ErrorReporter &reporter, const ProcessEvents &processEvents,
                        ErrorTrap *commandTrap)
{
    const auto statement = [commandTrap](int step, auto &&action) {
        if (commandTrap) {
            commandTrap->step(step, action);
            return;
        }
        try {
            action();
        } catch (const std::exception &) {
            // A drop runs without a trap: the statement is passed over.
        }
    };
    const QChar sep = separator();

    statement(114, [&] { GetSubDirectories2016(folders, true, reporter, processEvents); });
    for (const QString &entry : std::as_const(folders)) { // step 116
        QString folder;
        QStringList names;
        statement(118, [&] { folder = entry.endsWith(sep) ? entry.chopped(1) : entry; });
        statement(120, [&] { names = ListFolderFiles(folder, pattern); });
        for (const QString &name : std::as_const(names)) { // step 122
            if (name.startsWith(u'~')) // step 124
                continue;
            QString path;
            statement(126, [&] { path = folder + sep + name; });
            statement(128, [&] {
                constexpr int hiddenFile = Attribute::Hidden | Attribute::Archive;
                if (IsExistingFile(path) && fileAttributes(path) != hiddenFile)
                    append(NormalisePath(path));
            });
        } // step 130
    }
}

void AddFolderTreeFiles(QStringList &folders, const QString &pattern, ImageList &list,
                        ErrorReporter &reporter, const ProcessEvents &processEvents,
                        ErrorTrap *commandTrap)
{
    AddFolderTreeFiles(
        folders, pattern, [&list](const QString &row) { list.append(row); }, reporter,
        processEvents, commandTrap);
}

} // namespace tessarine
