#pragma once

// The folder scan: the sub-folder walk, the file listing of one folder and the
// procedure that appends every matching file of a folder tree to the image
// list. The window's folder command (app/foldercommand.h), a dropped folder
// and the command-line program all come through AddFolderTreeFiles; the
// sample loader uses ListFolderFiles.
//
// A folder list is an ordered list of folder paths, each ending in the native
// separator; entries below a folder are the parent entry + name + separator.
// The walk runs on the caller's thread and lets pending events run at fixed
// points through the processEvents callback (QCoreApplication::processEvents
// in the window, nothing in the command-line program and the tests).

#include "core/errortrap.h"

#include <QString>
#include <QStringList>

#include <climits>
#include <functional>

namespace tessarine {

class ImageList;

using ProcessEvents = std::function<void()>;
using AppendRow = std::function<void(const QString &row)>;

// Paths and names of this many characters or more are not walked: the
// system's longest path (MAX_PATH, 260, on Windows; PATH_MAX on POSIX).
#ifdef Q_OS_WIN
inline constexpr int MaxPathLength = 260;
#else
inline constexpr int MaxPathLength = PATH_MAX;
#endif

// The pattern of the folder command for an extension typed by the user:
// "*." + extension, exactly as typed (so "*" gives "*.*", every file).
QString folderScanPattern(const QString &extension);

// File-name wildcard matching: "*" matches any run of characters, "?" any one
// character, letters match without regard to case. A final ".*" also matches
// a name without a dot, so "*.*" matches every name.
bool matchesWildcard(const QString &name, const QString &pattern);

// True when name holds a code point below 32, from 127 to 159, "?" itself, or
// U+FFFD (a name whose bytes are not valid UTF-8 and cannot be named again).
bool NameHasOddChars(const QString &name);

// The names of the files in folder that match pattern, hidden ones included,
// for which IsExistingFile(folder + separator + name) holds; never folders.
// Sorted without regard to case (ties by exact name). A folder that does not
// exist or cannot be read gives an empty list, without a failure.
QStringList ListFolderFiles(const QString &folder, const QString &pattern);

// True for a drive's root folder and for a folder whose attribute value is
// neither 22 (directory + hidden + system) nor 1046 (the same + link).
// Throws Failure 76 when the attributes cannot be read.
bool isWalkableFolder(const QString &folder);

// The sub-folder walk. Extends folders in place with every walkable folder
// below its entries, level by level: all folders one level down (grouped by
// parent, names sorted as in ListFolderFiles), then two levels down, and so
// on. Runs under its own traps: a folder that cannot be listed (permission
// denied, path not found) is dropped from folders without a message; other
// failures are reported to reporter with the location SubDirectories.
// A folder that is its own ancestor on the path walked (a link back up the
// tree) is not walked, so a link cycle ends at once; a folder reached by two
// paths that are no cycle is walked under each. With Depth::OneLevel only
// the folders one level down are added.
enum class Depth { OneLevel, AllLevels };
void GetSubDirectories2016(QStringList &folders, Depth depth, ErrorReporter &reporter,
                           const ProcessEvents &processEvents = {});

// Walks folders (GetSubDirectories2016, reporting to walkReporter), then, for
// every folder of the list in order and every name ListFolderFiles gives for
// pattern, appends NormalisePath(folder + separator + name) unless the name
// begins with "~", IsExistingFile is false or the attribute value is exactly
// 34 (hidden file). Its statements are steps 114 to 130 of the command that
// runs it, under that command's trap: a failed statement is reported with its
// step and the scan goes on with the next.
void AddFolderTreeFiles(QStringList &folders, const QString &pattern, const AppendRow &append,
                        ErrorTrap &trap, ErrorReporter &walkReporter,
                        const ProcessEvents &processEvents = {});
void AddFolderTreeFiles(QStringList &folders, const QString &pattern, ImageList &list,
                        ErrorTrap &trap, ErrorReporter &walkReporter,
                        const ProcessEvents &processEvents = {});
// The same for a routine that has no trap of its own (a drop, the folder
// arguments of tessarine-split): it runs under a trap that passes a failed
// statement over without a report; the walk still reports to reporter.
void AddFolderTreeFiles(QStringList &folders, const QString &pattern, const AppendRow &append,
                        ErrorReporter &reporter, const ProcessEvents &processEvents = {});
void AddFolderTreeFiles(QStringList &folders, const QString &pattern, ImageList &list,
                        ErrorReporter &reporter, const ProcessEvents &processEvents = {});

} // namespace tessarine
