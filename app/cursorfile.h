#pragma once

// Mouse pointers read from Windows cursor (.cur) and icon (.ico) files.

#include <QCursor>
#include <QString>

namespace tessarine {

// The pointer stored in the file at path: the first image of the file, with
// the hot spot the file gives (a cursor file) or the image's centre (an icon
// file). Throws Failure when the file cannot be read or holds no picture.
// The picture is drawn for a screen of the given device pixel ratio (2 on a
// screen shown at twice the size), so it shows at the size the arrow has
// there; the hot spot stays where the file puts it.
QCursor readCursorFile(const QString &path, qreal devicePixelRatio = 1.0);

} // namespace tessarine
