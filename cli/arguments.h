#pragma once

// The command line of tessarine-split, parsed into the texts the split run
// reads. The option texts are kept as typed: the run checks them itself, with
// the same messages as the window.

#include "engine/split/options.h"
#include "engine/tileformat.h"

#include <QString>
#include <QStringList>

namespace tessarine::cli {

struct Arguments
{
    QStringList images;
    QString rows = QLatin1String(Defaults::Rows);
    QString columns = QLatin1String(Defaults::Columns);
    QString outputFolder; // as given; empty: the current folder
    TileFormat format = TileFormat::Bmp;
    QString quality = QLatin1String(Defaults::Quality);
    // The pages name their tiles by file name alone, relative to the page.
    bool relative = false;
    // Folder arguments are scanned for files with this extension ("*." +
    // extension); null: every file.
    QString extension;
    // Print the rows the run would process and write nothing.
    bool dryRun = false;
    // --dry-run rows end with a NUL byte instead of a newline.
    bool nullEnded = false;
    bool showHelp = false;
    bool showVersion = false;
};

// Parses arguments (without the program name). On bad usage returns false
// and sets error to a one-line explanation.
bool parseArguments(const QStringList &arguments, Arguments &parsed, QString &error);

// The --help text.
QString usageText();

} // namespace tessarine::cli
