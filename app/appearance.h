#pragma once

// The window's look: the skin beside the program.

#include <QString>

class QWidget;

namespace tessarine {

// Applies the skin file x/o.cjs of programFolder to window when it exists;
// without it the window keeps its plain look. Throws Failure when the skin
// cannot be read or applied.
void applySkin(QWidget &window, const QString &programFolder);

} // namespace tessarine
