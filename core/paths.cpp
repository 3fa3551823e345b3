/*
 * Path helpers over the platform's file calls: existence and attribute tests, a writability probe,
 * separator clean-up, and the mapping between file-name bytes and text. On POSIX, a name's bytes
 * that are not valid UTF-8 are kept as lone surrogates from U+DC80 to U+DCFF, so nativeNameText
 * and nativeNameBytes give back the bytes of any name. The stat-based tests and openForReading
 * work from those bytes instead of letting Qt re-encode the text. On Windows, Qt's own name
 * encoding and QFileInfo are used.
 */
#include "core/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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
    const QByteArray name = nativeNameBytes(path);
    // A NUL inside the bytes would cut the C string short and name a different path, so such a
    // path counts as missing.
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
    // Links are followed: a link to a regular file counts, and a dangling link does not.
    return statPath(path, info, true) && S_ISREG(info.st_mode);
}

bool IsExistingFolder(const QString &path)
{
    struct stat info
    {};
    return statPath(path, info, true) && S_ISDIR(info.st_mode);
}

#endif

bool CanCreateFileIn(const QString &folder)
{
    if (!IsExistingFolder(folder))
        return false;
#ifndef Q_OS_WIN
    // An unnamed file where the file system makes one: nothing shows in the
    // folder, and it vanishes when closed.
    const QByteArray name = nativeNameBytes(folder);
    // EOPNOTSUPP, EISDIR and EINVAL mean the kernel or file system cannot make an unnamed file, so
    // the QTemporaryFile probe below decides instead.
    const int unnamed = ::open(name.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (unnamed >= 0) {
        ::close(unnamed);
        return true;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return false; // read-only, not permitted, full, ...
#endif
    // This fallback makes a real hidden file, which shows in the folder while the probe is open.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".tessarine-XXXXXX")));
    return probe.open(); // removed again when probe goes
}

QString absoluteFolderText(const QString &folder)
{
    if (folder.isEmpty() || QDir::isAbsolutePath(folder))
        return folder;
    QString absolute = QDir::current().absoluteFilePath(folder);
    // A trailing separator in the input is kept on the result, which then gets native separators.
    if ((folder.endsWith(QLatin1Char('/')) || folder.endsWith(QDir::separator()))
        && !absolute.endsWith(QLatin1Char('/')))
        absolute += QLatin1Char('/');
    return QDir::toNativeSeparators(absolute);
}

namespace {

// A byte b that is not part of valid UTF-8 becomes U+DC00 + b. Bytes below 0x80 are always valid,
// so such bytes land from U+DC80 to U+DCFF.
constexpr char16_t kKeptByteBase = 0xDC00;

// A kept byte is a lone low surrogate from U+DC80 to U+DCFF: not the second
// half of a pair, which spells a character beyond U+FFFF.
bool isKeptByte(QStringView text, qsizetype i)
{
    const char16_t c = text.at(i).unicode();
    return c >= kKeptByteBase + 0x80 && c <= kKeptByteBase + 0xFF
        && (i == 0 || !text.at(i - 1).isHighSurrogate());
}

// The length of the valid UTF-8 sequence at bytes[i], or 0 when there is none
// (a stray continuation byte, a cut-off or overlong sequence, a surrogate,
// a code above U+10FFFF).
qsizetype validSequenceLength(const QByteArray &bytes, qsizetype i)
{
    const auto at = [&](qsizetype k) { return uchar(bytes.at(k)); };
    const uchar lead = at(i);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    uchar low = 0x80;
    uchar high = 0xBF;
    // C0, C1 and F5 to FF never start a sequence and fall to the else branch, as do the
    // continuation bytes 80 to BF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong
        if (lead == 0xF4)
            high = 0x8F; // above U+10FFFF
    } else {
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    // Only the second byte has a narrowed range: E0 80 80 (overlong) fails low 0xA0, and ED A0 80
    // (a surrogate) fails high 0x9F.
    if (at(i + 1) < low || at(i + 1) > high)
        return 0;
    for (qsizetype k = 2; k < length; ++k)
        if (at(i + k) < 0x80 || at(i + k) > 0xBF)
            return 0;
    return length;
}

} // namespace

QString nativeNameText(const QByteArray &bytes)
{
#ifdef Q_OS_WIN
    return QFile::decodeName(bytes);
#else
    QString text;
    text.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        qsizetype run = 0; // valid UTF-8 from i on
        // The longest valid stretch from i is decoded in one piece, and the byte that stopped it
        // is kept alone. Example: 61 FF 62 gives "a", U+DCFF, "b".
        while (i + run < bytes.size()) {
            const qsizetype length = validSequenceLength(bytes, i + run);
            if (length == 0)
                break;
            run += length;
        }
        text += QString::fromUtf8(bytes.constData() + i, run);
        i += run;
        if (i < bytes.size())
            text += QChar(char16_t(kKeptByteBase + uchar(bytes.at(i++))));
    }
    return text;
#endif
}

QByteArray nativeNameBytes(const QString &path)
{
#ifdef Q_OS_WIN
    return QFile::encodeName(path);
#else
    // Without kept bytes, Qt's own name encoding is used.
    if (!holdsKeptBytes(path))
        return QFile::encodeName(path);
    QByteArray bytes;
    bytes.reserve(path.size() * 3);
    qsizetype start = 0;
    // The loop runs to size inclusive so the text after the last kept byte is flushed too. Each
    // kept U+DCxx goes back to byte xx.
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !isKeptByte(path, i))
            continue;
        bytes += QStringView(path).mid(start, i - start).toUtf8();
        if (i < path.size())
            bytes += char(path.at(i).unicode() - kKeptByteBase);
        start = i + 1;
    }
    return bytes;
#endif
}

bool holdsKeptBytes(const QString &path)
{
    for (qsizetype i = 0; i < path.size(); ++i)
        if (isKeptByte(path, i))
            return true;
    return false;
}

QString withKeptBytesReplaced(const QString &text)
{
    QString result = text;
    // One unit is swapped for one, so the indexes of text and result stay aligned.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (isKeptByte(text, i))
            result[i] = QChar::ReplacementCharacter;
    return result;
}

bool openForReading(QFile &file, const QString &path)
{
#ifndef Q_OS_WIN
    // QFile would encode the text itself, so a name with kept bytes is opened by its raw bytes.
    // The descriptor is handed to file, which closes it from then on; if file refuses it, it is
    // closed here.
    if (holdsKeptBytes(path)) {
        const QByteArray bytes = nativeNameBytes(path);
        if (bytes.contains('\0'))
            return false;
        const int fd = ::open(bytes.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            return true;
        ::close(fd);
        return false;
    }
#endif
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly);
}

QString NormalisePath(const QString &path, PathStyle style)
{
    const QChar sep = separator(style);
    // Example (POSIX): "///a//b" skips to k = 3 and gives "/a/b".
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
    // "a/b/c.png" gives "c.png". A path without separators is returned whole, and one ending in a
    // separator gives an empty name.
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
    // -1 when nothing is there; a dangling link still counts as present.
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
    // lstat comes first, so a dangling link still gets attributes instead of -1.
    if (!statPath(path, own, false))
        return -1;
    int value = 0;
    struct stat target = own;
    if (S_ISLNK(own.st_mode)) {
        value |= Attribute::ReparsePoint;
        if (!statPath(path, target, true))
            target = own; // a dangling link: only what the link itself shows
    }
    // ReadOnly comes from the owner's write bit of the link's target, not from whether this
    // process may write.
    if (!(target.st_mode & S_IWUSR))
        value |= Attribute::ReadOnly;
    QString trimmed = path;
    // Trailing slashes are dropped, so "/data/.cache/" is judged by ".cache"; "." and ".." never
    // count as hidden.
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    if (FileNameOfPath(trimmed, PathStyle::Posix).startsWith(QLatin1Char('.'))
        && trimmed != QLatin1String(".") && trimmed != QLatin1String("..")
        && !trimmed.endsWith(QLatin1String("/.")) && !trimmed.endsWith(QLatin1String("/..")))
        value |= Attribute::Hidden;
    // A folder, or a link to one, gets Directory, and a regular file gets Archive. Other kinds,
    // such as sockets or devices, get neither.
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
