#pragma once

// Looks at an output folder after a run: every file under a tile or page name
// must be complete, and nothing else may lie there (no temporary file left
// behind by a failed write).

#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>

struct FolderCheck
{
    // Cell size per base name, where the test knows it.
    QMap<QString, QSize> cellSizes;
    // Names that the test put there itself and that may stay.
    QStringList ownFiles;
};

// The problems found, one line each; empty when all is well.
QStringList checkOutputFolder(const QString &folder, const FolderCheck &check = {});

// Tile files of one base name in folder ("base_0001.bmp", ...), sorted.
QStringList tilesOf(const QString &folder, const QString &base);

// The src values of a page's cells, with the character references undone.
QStringList pageReferences(const QString &pageText);
