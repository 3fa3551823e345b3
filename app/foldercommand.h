#pragma once

// "Add All Image File(s) In Folder": asks for an extension (preset from the
// setting Extension) and a folder (starting at LastFolder), remembers both,
// and appends every file of that extension in the folder and in all walkable
// folders below it. The window is busy for the length of the scan.

#include <QString>

namespace tessarine {

class Form1;

// The prompt of the extension box.
QString folderCommandPrompt();

// Runs the command for form, under its trap with the location AddFolder.
void runFolderCommand(Form1 &form);

} // namespace tessarine
