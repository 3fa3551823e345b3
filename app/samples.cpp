#include "app/samples.h"

#include "app/dialogs.h"
#include "app/scrambler.h"
#include "app/settings.h"
#include "core/paths.h"
#include "imagelist/folderscan.h"
#include "imagelist/imagelist.h"

#include <QCoreApplication>
#include <QUrl>

namespace tessarine {

namespace {

QString samplesFolder(const QString &programFolder)
{
    return programFolder + separator() + QLatin1String("Samples");
}

} // namespace

void recordSampleList(Settings &settings, const QString &programFolder,
                      const std::function<void()> &processEvents)
{
    const QString folder = samplesFolder(programFolder);
    QStringList paths;
    for (const QString &name : ListFolderFiles(folder, QStringLiteral("*.*")))
        paths.append(folder + separator() + name);
    settings.setSnapshot(ShiftScramble(paths.join(QLatin1Char('|')),
                                       QString::fromLatin1(SampleListKey), processEvents));
}

void loadSampleFiles(ImageList &list, Settings &settings, Dialogs &dialogs,
                     const QString &programFolder, const std::function<void()> &processEvents,
                     const QString &title)
{
    // Nothing recorded reads as the text "False", which unscrambles to no
    // existing path, so nothing is appended.
    const QString stored = settings.snapshot(QStringLiteral("False"));
    const QString plain = ShiftUnscramble(stored, QString::fromLatin1(SampleListKey),
                                          processEvents);
    if (!plain.isEmpty()) {
        // Stored paths are appended as they were recorded: they name the
        // samples where they were when the list was recorded.
        for (const QString &path : plain.split(QLatin1Char('|'))) {
            if (FileExists(path) && !list.contains(path))
                list.append(path);
        }
    }

    const bool open = dialogs.question(
        QStringLiteral("Would you like this software to open the folder where these sample "
                       "files are stored (so that you can view them before working with them)?"),
        title.isEmpty() ? QCoreApplication::applicationName() : title);
    if (open)
        dialogs.openUrl(QUrl::fromLocalFile(samplesFolder(programFolder) + separator()));
}

} // namespace tessarine
