#pragma once

// Where the files that live beside the program are: the skin x/o.cjs,
// HAND-M.CUR, drag.ico and the Samples folder.

#include <QString>

namespace tessarine {

// The program's own folder when it holds any of those files (the build
// tree, a program unpacked into one folder). An installed program keeps them
// in its data folder instead, <prefix>/share/tessarine: found first relative
// to the program's folder (so a copied or DESTDIR tree finds its own), then
// at the install prefix the program was built for. Where none holds them,
// the program's own folder, as for a program without an installed tree.
QString dataFolder(const QString &programFolder);

// dataFolder() of the running program's folder.
QString dataFolder();

} // namespace tessarine
