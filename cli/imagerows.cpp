#include "imagerows.h"

#include <drop.h>
#include <folderscan.h>
#include <paths.h>

namespace tessarine::cli {

QString folderPattern(const Arguments &arguments)
{
    return arguments.extension.isNull() ? QStringLiteral("*.*")
                                        : folderScanPattern(arguments.extension);
}

QStringList imageRows(const Arguments &arguments, ErrorReporter &reporter)
{
    const QString pattern = folderPattern(arguments);
    QStringList rows;
    const AppendRow append = [&rows](const QString &row) { rows.append(row); };
    for (const QString &argument : arguments.images) {
        if (isDroppedFolder(argument)) {
            QStringList folders{argument + separator()};
            AddFolderTreeFiles(folders, pattern, append, reporter);
        } else {
            rows.append(argument);
        }
    }
    return rows;
}

} // namespace tessarine::cli
