#pragma once

// "Add All Image File(s) In Folder" in the window: the command's steps are
// RunFolderCommand (folderscan.h); the window answers its questions (the
// extension box, the folder picker, the settings Extension and LastFolder,
// the busy pointer, the error box).

#include "imagelist/folderscan.h"

namespace tessarine {

class Form1;

// Runs the command for form.
void runFolderCommand(Form1 &form);

} // namespace tessarine
