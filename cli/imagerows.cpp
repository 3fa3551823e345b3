/*
 * Expands the image arguments into rows through the shared folder walk, keeping argument order and
 * sending each walk failure to the reporter.
 */
#include "cli/imagerows.h"

#include "imagelist/drop.h"
#include "imagelist/folderscan.h"

namespace tessarine::cli {

QString folderPattern(const Arguments &arguments)
{
    // Only a null extension means every file.
    return arguments.extension.isNull() ? QStringLiteral("*.*")
                                        : folderScanPattern(arguments.extension);
}

QStringList imageRows(const Arguments &arguments, ErrorReporter &reporter)
{
    QStringList rows;
    appendPathsAndFolderFiles(
        arguments.images, folderPattern(arguments),
        [&rows](const QString &row) { rows.append(row); }, reporter);
    return rows;
}

} // namespace tessarine::cli
