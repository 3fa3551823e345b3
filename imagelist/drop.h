#pragma once

// What a drop on the image list adds. The list accepts only drags that carry
// local file paths (a file-URL list); each dropped path, in drop order, is
// either a folder, scanned with "*.*" like the folder command, or anything
// else, appended exactly as it came. A drop is allowed while the window is
// busy and does not make it busy.

#include "imagelist/folderscan.h"

#include <QStringList>

QT_BEGIN_NAMESPACE
class QMimeData;
QT_END_NAMESPACE

namespace tessarine {

class ImageList;

// The local paths a drag carries, in order and in native form; empty when it
// carries no local file URL (plain text, web addresses), so the drop is refused.
QStringList droppedLocalPaths(const QMimeData *data);

// A dropped path counts as a folder when its attribute value (after following
// a link) has the directory bit.
bool isDroppedFolder(const QString &path);

// Appends the rows for paths, in order: a folder's files through
// AddFolderTreeFiles(folder + separator, pattern), every other path
// unchanged. A drop uses "*.*"; tessarine-split its --ext pattern.
void appendPathsAndFolderFiles(const QStringList &paths, const QString &pattern,
                               const AppendRow &append, ErrorReporter &reporter,
                               const ProcessEvents &processEvents = {});

// Appends the rows for the dropped paths (pattern "*.*").
void appendDroppedPaths(const QStringList &paths, const AppendRow &append, ErrorReporter &reporter,
                        const ProcessEvents &processEvents = {});
void appendDroppedPaths(const QStringList &paths, ImageList &list, ErrorReporter &reporter,
                        const ProcessEvents &processEvents = {});

} // namespace tessarine
