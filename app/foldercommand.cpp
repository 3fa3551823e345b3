#include "foldercommand.h"

#include "dialogs.h"
#include "errortrap.h"
#include "folderscan.h"
#include "form1.h"
#include "paths.h"
#include "settings.h"

namespace tessarine {

QString folderCommandPrompt()
{
    return QStringLiteral("Enter file extension to load:\r\r"
                          "(* for all files, txt for all txt files, doc for all doc files, etc.)");
}

void runFolderCommand(Form1 &form)
{
    ErrorTrap trap(QLatin1String(Location::AddFolder), form);
    Dialogs &dialogs = form.dialogs();
    Settings &settings = form.settings();

    QString extension;
    trap.step(100, [&] {
        extension = dialogs.inputBox(folderCommandPrompt(), form.applicationTitle(),
                                     settings.extension());
        if (!extension.isEmpty())
            settings.setExtension(extension);
    });
    if (trap.test(102, [&] { return extension.isEmpty(); }))
        return;
    trap.step(104, [&] { settings.setExtension(extension); });

    QString folder;
    trap.step(106, [&] {
        folder = dialogs.pickFolder(QStringLiteral("Please select folder:"), settings.lastFolder());
    });
    if (trap.test(108, [&] { return folder.isEmpty(); }))
        return;
    trap.step(334, [&] { settings.setLastFolder(folder); }); // steps 333 and 334

    trap.step(110, [&] { form.setPointer(Form1::Pointer::Busy); });
    QStringList folders;
    trap.step(112, [&] { folders = QStringList{folder + separator()}; });
    // Steps 114 to 130.
    AddFolderTreeFiles(folders, folderScanPattern(extension), form.imageList(), trap, form,
                       [&form] { form.processEvents(); });
    trap.step(132, [&] { form.setPointer(Form1::Pointer::Default); });
}

} // namespace tessarine
