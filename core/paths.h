#pragma once

// Small routines on paths and files that the engine, the image list and the
// window share. None shows a message; the tests and the delete routine never
// throw, so callers use them freely inside loops.
//
// Paths are folder text + separator + name, the folder text used exactly as
// typed. The routines that look at separators take the separator style as a
// parameter, so the Windows forms (C:\out\cat_0001.bmp, \\server\share) are
// handled the same on every platform.

#include <QByteArray>
#include <QString>

#include <functional>

QT_BEGIN_NAMESPACE
class QFile;
QT_END_NAMESPACE

namespace tessarine {

enum class PathStyle {
    Windows, // "\" separates; a leading run of "\" marks a network path
    Posix, // "/" separates; a leading run of "/" is the root
#ifdef Q_OS_WIN
    Native = Windows,
#else
    Native = Posix,
#endif
};

QChar separator(PathStyle style = PathStyle::Native);

// File attribute bits, as one number (see fileAttributes).
namespace Attribute {
inline constexpr int ReadOnly = 1;
inline constexpr int Hidden = 2;
inline constexpr int System = 4;
inline constexpr int Directory = 16;
inline constexpr int Archive = 32;
inline constexpr int ReparsePoint = 1024;
} // namespace Attribute

// True for an existing regular file (a link to one counts), whatever its read
// permission; false for folders, wildcards, empty and missing paths.
bool IsExistingFile(const QString &path);
// True for an existing folder, with or without a final separator.
bool IsExistingFolder(const QString &path);
// True when a new file can be created in the folder (tried with a file that
// no one sees and that is gone at once); false for a read-only folder, one
// the user may not write to, or one that does not exist.
bool CanCreateFileIn(const QString &folder);
// The output folder text a run uses: a relative folder made absolute against
// the working folder (pages name their tiles by this text, and a browser
// would read a relative one from the page's own folder); an absolute or empty
// text unchanged. A final separator is kept, as typed.
QString absoluteFolderText(const QString &folder);
// Each pair of separators becomes one; a leading run becomes exactly two
// (Windows: a network path) or exactly one (POSIX: the root).
QString NormalisePath(const QString &path, PathStyle style = PathStyle::Native);
// The text after the last separator; the whole path when it has none.
QString FileNameOfPath(const QString &path, PathStyle style = PathStyle::Native);
// True when the file's date and time can be read.
bool FileExists(const QString &path);
// The attribute value of path; -1 when it cannot be queried.
//   read-only: the owner lacks write permission; hidden: the name begins
//   with "."; system: a folder whose name begins with "."; directory: after
//   following a link; archive: every regular file; reparse point: the path
//   itself is a symbolic link. So a dot-folder is 22, a link to one 1046.
int fileAttributes(const QString &path);

// File names as the file system holds them. On Linux a name is bytes, which
// need not be UTF-8; the program's paths are text. nativeNameText decodes the
// UTF-8 in bytes and keeps each byte that is not part of valid UTF-8 as the
// code U+DC00 + byte (a lone low surrogate, which no UTF-8 text decodes to),
// so nativeNameBytes gives the very same bytes back and the file can be
// opened again. For text that holds no kept byte, both are plain UTF-8, as
// QFile::encodeName and decodeName are. (On Windows names are text already.)
QString nativeNameText(const QByteArray &bytes);
QByteArray nativeNameBytes(const QString &path);
// True when path holds a kept byte.
bool holdsKeptBytes(const QString &path);
// The text with each kept byte shown as U+FFFD: what a name taken from such
// a path becomes in the files and pages the program writes, which are UTF-8.
QString withKeptBytesReplaced(const QString &text);
// Opens file on path for reading, a path with kept bytes included; false
// when it cannot be opened.
bool openForReading(QFile &file, const QString &path);

} // namespace tessarine
