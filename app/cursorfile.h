#pragma once

// Mouse pointers read from Windows cursor (.cur) and icon (.ico) files.

#include <QCursor>
#include <QString>

namespace tessarine {

// The pointer stored in the file at path: the first image of the file, with
// the hot spot the file gives (a cursor file) or the image's centre (an icon
// file). Throws Failure when the file cannot be read or holds no picture.
QCursor readCursorFile(const QString &path);

} // namespace tessarine
