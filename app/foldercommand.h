#pragma once

// "Add All Image File(s) In Folder": the folder command's steps, and what it
// needs of the window (FolderCommandHost, implemented by Form1 with its
// dialogs, its settings and its pointer; by a scripted host in the tests).

#include "core/errortrap.h"

#include <QString>

namespace tessarine {

class ImageList;

// The prompt of the folder command's extension box.
QString folderCommandPrompt();

// What the folder command needs of the window: its dialogs, the settings it
// remembers, the busy pointer and the reports of its trap.
class FolderCommandHost : public virtual ErrorReporter
{
public:
    virtual QString applicationTitle() const = 0;
    virtual QString inputBox(const QString &prompt, const QString &title,
                             const QString &initial) = 0;
    virtual QString pickFolder(const QString &prompt, const QString &start) = 0;
    virtual QString storedExtension() const = 0;
    virtual void storeExtension(const QString &extension) = 0;
    virtual QString lastFolder() const = 0;
    virtual void storeLastFolder(const QString &folder) = 0;
    virtual void setBusy(bool busy) = 0;
    virtual void processEvents() = 0;
};

// Asks for an extension (preset from the stored one) and a folder (starting
// at the last folder), remembers both, and appends to list every file of that
// extension in the folder and in all walkable folders below it; the pointer
// is busy for the length of the scan. Every statement is a step (100 to 132)
// under one trap with the location AddFolder, reporting to host.
void runFolderCommand(FolderCommandHost &host, ImageList &list);

} // namespace tessarine
