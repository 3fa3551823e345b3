/*
 * Runs the folder command as numbered steps under one ErrorTrap. Each test decides whether the
 * command goes on: an empty extension or folder ends it quietly.
 */
#include "app/foldercommand.h"

#include "core/paths.h"
#include "imagelist/folderscan.h"

namespace tessarine {

QString folderCommandPrompt()
{
    return QStringLiteral("Enter file extension to load:\r\r"
                          "(* for all files, txt for all txt files, doc for all doc files, etc.)");
}

void runFolderCommand(FolderCommandHost &host, ImageList &list)
{
    ErrorTrap trap(QLatin1String(Location::AddFolder), host);

    QString extension;
    trap.step(100, [&] {
        extension = host.inputBox(folderCommandPrompt(), host.applicationTitle(),
                                  host.storedExtension());
        // A non-empty answer is stored here and again in step 104.
        if (!extension.isEmpty())
            host.storeExtension(extension);
    });
    // An empty answer, cancelled or typed, ends the command before any folder is asked for.
    if (trap.test(102, [&] { return extension.isEmpty(); }))
        return;
    trap.step(104, [&] { host.storeExtension(extension); });

    QString folder;
    trap.step(106, [&] {
        folder = host.pickFolder(QStringLiteral("Please select folder:"), host.lastFolder());
    });
    if (trap.test(108, [&] { return folder.isEmpty(); }))
        return;
    // Only a chosen folder is stored, so a cancelled picker keeps the previous last folder.
    trap.step(334, [&] { host.storeLastFolder(folder); }); // steps 333 and 334

    trap.step(110, [&] { host.setBusy(true); });
    QStringList folders;
    trap.step(112, [&] { folders = QStringList{folder + separator()}; });
    // The scan shares this trap and calls back to host.processEvents so that the window keeps
    // handling events.
    AddFolderTreeFiles(folders, folderScanPattern(extension), list, trap, host,
                       [&host] { host.processEvents(); }); // steps 114 to 130
    // The busy pointer set in step 110 is cleared only here, after the scan returns.
    trap.step(132, [&] { host.setBusy(false); });
}

} // namespace tessarine
