#include "imagelist/folderscan.h"

// Local
#include "core/paths.h"
#include "imagelist/imagelist.h"

// Qt
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>

#include <algorithm>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace tessarine {

namespace {

QString withSeparator(const QString &folder)
{
    const QChar sep = separator();
    return folder.endsWith(sep) ? folder : folder + sep;
}

Failure listingFailure(int number)
{
    switch (number) {
    case ErrorNumber::PermissionDenied: return Failure(number, QStringLiteral("Permission denied"));
    case ErrorNumber::PathNotFound: return Failure(number, QStringLiteral("Path not found"));
    default:
        return Failure(ErrorNumber::PathFileAccessError, QStringLiteral("Path/File access error"));
    }
}

// One entry of a folder as the listing saw it.
struct Entry
{
    QString name;
    bool folder = false;
    // A regular file (a link to one counts), as IsExistingFile would say.
    bool file = false;
    // The attribute value is exactly 34 (archive + hidden): a hidden regular
    // file, not a link, that its owner may write.
    bool hiddenFile = false;
};

// What the file system holds in one folder: its folders (links to folders
// included) and everything else.
struct FolderEntries
{
    QList<Entry> folders;
    QList<Entry> others;
};

#ifndef Q_OS_WIN
Failure failureFromErrno(int error)
{
    switch (error) {
    case EACCES:
    case EPERM: return listingFailure(ErrorNumber::PermissionDenied);
    case ENOENT:
    case ENOTDIR: return listingFailure(ErrorNumber::PathNotFound);
    default: return listingFailure(ErrorNumber::PathFileAccessError);
    }
}

// Reads the folder with the raw names the file system holds. The entry type
// that the folder read gives is used where it is sure (a folder, a regular
// file); links and unknown types are looked up, and so are hidden regular
// files, whose write permission decides whether they count. So a plain file
// costs no call of its own. A name whose bytes do not decode and encode back
// to themselves cannot be opened again through a QString path: such a file
// is left out, and such a folder is marked with U+FFFD so that the walk
// refuses it as odd.
FolderEntries readFolder(const QString &folder)
{
    const QByteArray encoded = nativeNameBytes(folder);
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
        const bool hidden = raw[0] == '.';
        Entry item;
        if (entry->d_type == DT_DIR) {
            item.folder = true;
        } else if (entry->d_type == DT_REG && !hidden) {
            item.file = true;
        } else {
            struct stat own
            {};
            if (::fstatat(descriptor, raw, &own, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            struct stat target = own;
            if (S_ISLNK(own.st_mode) && ::fstatat(descriptor, raw, &target, 0) != 0)
                target = own; // a dangling link
            item.folder = S_ISDIR(target.st_mode);
            item.file = S_ISREG(target.st_mode);
            item.hiddenFile = hidden && S_ISREG(own.st_mode) && (own.st_mode & S_IWUSR);
        }
        if (item.folder) {
            item.name = namedAgain ? name : QChar(QChar::ReplacementCharacter) + name;
            entries.folders.append(item);
        } else if (namedAgain) {
            item.name = name;
            entries.others.append(item);
        }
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
    FolderEntries entries;
    for (const QString &name : dir.entryList(QDir::Dirs | all, QDir::NoSort))
        entries.folders.append({name, true, false, false});
    const QString prefix = withSeparator(folder);
    for (const QString &name : dir.entryList(QDir::Files | all, QDir::NoSort)) {
        const int attributes = fileAttributes(prefix + name);
        entries.others.append({name, false, IsExistingFile(prefix + name),
                               attributes == (Attribute::Hidden | Attribute::Archive)});
    }
    return entries;
}
#endif

void sortEntries(QList<Entry> &entries)
{
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        const int folded = QString::compare(a.name, b.name, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a.name < b.name;
    });
}

// The files of folder that match pattern, sorted; empty when the folder
// cannot be read.
QList<Entry> listFiles(const QString &folder, const QString &pattern)
{
    QList<Entry> others;
    try {
        others = readFolder(withSeparator(folder)).others;
    } catch (const Failure &) {
        return {};
    }
    QList<Entry> files;
    files.reserve(others.size());
    for (const Entry &entry : std::as_const(others)) {
        if (entry.file && matchesWildcard(entry.name, pattern))
            files.append(entry);
    }
    sortEntries(files);
    return files;
}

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

// A folder's identity on the file system, whatever path reaches it.
QByteArray folderIdentity(const QString &folder)
{
#ifndef Q_OS_WIN
    struct stat info
    {};
    const QByteArray encoded = nativeNameBytes(folder);
    if (encoded.isEmpty() || encoded.contains('\0') || ::stat(encoded.constData(), &info) != 0)
        return {};
    return QByteArray::number(qulonglong(info.st_dev)) + ':'
        + QByteArray::number(qulonglong(info.st_ino));
#else
    return QFileInfo(folder).canonicalFilePath().toUtf8();
#endif
}

// The trap that the walk installs once it lists sub-folders: a failed
// statement is not reported, it ends the work on the folder at hand, whose
// catch (steps 138 to 148) decides what happens to the folder.
struct ListingTrap
{
    template<typename Action>
    bool step(int, Action &&action)
    {
        std::forward<Action>(action)();
        return true;
    }
    template<typename Test>
    bool test(int, Test &&predicate)
    {
        return std::forward<Test>(predicate)();
    }
};

// The state one walk shares across its levels.
struct Walk
{
    ErrorReporter &reporter;
    const ProcessEvents &processEvents;
    // Every folder entry of the walk: its identity and the entry it was found in.
    struct Node
    {
        QByteArray identity;
        QString parent;
    };
    QHash<QString, Node> nodes;

    void yield() const
    {
        if (processEvents)
            processEvents();
    }

    void note(const QString &entry, const QString &parent)
    {
        nodes.insert(entry, {folderIdentity(entry), parent});
    }

    // True when entry, found in parent, is parent itself or one of parent's
    // ancestors on the path walked: a link back up the tree. A folder reached
    // by two paths that are no cycle is walked under each.
    bool closesCycle(const QString &entry, const QString &parent) const
    {
        const QByteArray identity = folderIdentity(entry);
        if (identity.isEmpty())
            return false;
        QString at = parent;
        for (int depth = 0; !at.isEmpty() && depth < MaxPathLength; ++depth) {
            const auto node = nodes.constFind(at);
            if (node == nodes.cend())
                break;
            if (node->identity == identity)
                return true;
            at = node->parent;
        }
        return false;
    }

    // Steps 108 to 116 for one folder under the trap in force: true when its
    // sub-folders are to be listed.
    template<typename Trap>
    bool admits(Trap &trap, const QString &folder) const
    {
        if (!trap.test(108, [&] { return IsExistingFolder(folder); }))
            return false;
        if (!trap.test(110, [&] { return folder.size() < MaxPathLength; }))
            return false;
        trap.step(114, [&] { yield(); });
        return trap.test(116, [&] { return isWalkableFolder(folder); });
    }

    // Steps 118 to 136: appends the sub-folders of folder that the walk takes
    // to found. Throws Failure when the folder cannot be listed.
    void listSubFolders(const QString &folder, QStringList &found)
    {
        const QChar sep = separator();
        QList<Entry> subFolders = readFolder(folder).folders; // step 118
        sortEntries(subFolders);
        for (const Entry &sub : std::as_const(subFolders)) {
            yield(); // step 120
            const QString &name = sub.name; // step 122
            // Steps 124 to 130: names the walk refuses.
            if (name.size() >= MaxPathLength || NameHasOddChars(name) || name.contains(u'?')
                || name == QLatin1String(".") || name == QLatin1String(".."))
                continue;
            const QString entry = folder + name + sep;
            if (closesCycle(entry, folder))
                continue;
            note(entry, folder);
            found.append(entry); // steps 132 and 134
        } // step 136
    }

    void run(QStringList &folders, Depth depth);
};

void Walk::run(QStringList &folders, Depth depth)
{
    ErrorTrap trap(QLatin1String(Location::SubDirectories), reporter);
    QStringList found; // steps 100 to 104

    // Step 106. Under the standard trap until the first walkable folder: its
    // failures are reported and the walk goes on with the next statement.
    qsizetype i = 0;
    while (i < folders.size() && !admits(trap, folders.at(i)))
        ++i;
    // From that folder on, the listing trap: a failure ends the work on the
    // folder at hand without a message.
    ListingTrap listing;
    for (bool admitted = true; i < folders.size(); ++i, admitted = false) {
        const QString folder = folders.at(i);
        int failure = 0;
        try {
            if (admitted || admits(listing, folder))
                listSubFolders(folder, found);
        } catch (const Failure &listingFailure) {
            failure = listingFailure.number();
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

    if (depth == Depth::AllLevels && !found.isEmpty())
        trap.step(150, [&] { run(found, Depth::AllLevels); });
    for (const QString &entry : std::as_const(found)) { // step 152
        if (!trap.test(154, [&] { return IsExistingFolder(entry); }))
            continue;
        trap.step(156, [&] { yield(); });
        if (trap.test(158, [&] { return isWalkableFolder(entry); }))
            trap.step(160, [&] { folders.append(entry); });
    }
}

// Shows nothing: the trap of a routine that runs without one of its own
// passes its failed statements over.
class PassOver final : public ErrorReporter
{
public:
    void showErrorReport(const QString &) override {}
};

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
    QStringList names;
    for (const Entry &file : listFiles(folder, pattern))
        names.append(file.name);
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

void GetSubDirectories2016(QStringList &folders, Depth depth, ErrorReporter &reporter,
                           const ProcessEvents &processEvents)
{
    Walk walk{reporter, processEvents, {}};
    for (const QString &folder : std::as_const(folders))
        walk.note(folder, {});
    walk.run(folders, depth);
}

void AddFolderTreeFiles(QStringList &folders, const QString &pattern, const AppendRow &append,
                        ErrorTrap &trap, ErrorReporter &walkReporter,
                        const ProcessEvents &processEvents)
{
    const QChar sep = separator();
    trap.step(114, [&] {
        GetSubDirectories2016(folders, Depth::AllLevels, walkReporter, processEvents);
    });
    for (const QString &entry : std::as_const(folders)) { // step 116
        QString folder;
        QList<Entry> files;
        trap.step(118, [&] { folder = entry.endsWith(sep) ? entry.chopped(1) : entry; });
        trap.step(120, [&] { files = listFiles(folder, pattern); });
        for (const Entry &file : std::as_const(files)) { // step 122
            if (file.name.startsWith(u'~')) // step 124
                continue;
            QString path;
            trap.step(126, [&] { path = folder + sep + file.name; });
            // Step 128: the listing has already looked at the file: a regular
            // file (or a link to one), and whether it is a hidden file (34).
            trap.step(128, [&] {
                if (file.file && !file.hiddenFile)
                    append(NormalisePath(path));
            });
        } // step 130
    }
}

void AddFolderTreeFiles(QStringList &folders, const QString &pattern, const AppendRow &append,
                        ErrorReporter &reporter, const ProcessEvents &processEvents)
{
    PassOver passOver;
    ErrorTrap trap(QString(), passOver);
    AddFolderTreeFiles(folders, pattern, append, trap, reporter, processEvents);
}

void AddFolderTreeFiles(QStringList &folders, const QString &pattern, ImageList &list,
                        ErrorTrap &trap, ErrorReporter &walkReporter,
                        const ProcessEvents &processEvents)
{
    AddFolderTreeFiles(
        folders, pattern, [&list](const QString &row) { list.append(row); }, trap, walkReporter,
        processEvents);
}

void AddFolderTreeFiles(QStringList &folders, const QString &pattern, ImageList &list,
                        ErrorReporter &reporter, const ProcessEvents &processEvents)
{
    AddFolderTreeFiles(
        folders, pattern, [&list](const QString &row) { list.append(row); }, reporter,
        processEvents);
}

} // namespace tessarine
