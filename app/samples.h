#pragma once

// The sample pictures shipped in the Samples folder beside the program.

#include <QString>

#include <functional>

namespace tessarine {

class Dialogs;
class ImageList;
class Settings;

// Records the sample files found beside the program under the setting
// Snapshot (start-up does this while Snapshot is empty).
void recordSampleList(Settings &settings, const QString &programFolder,
                      const std::function<void()> &processEvents);

// "Load Sample/Example Files": appends the recorded samples that exist and
// are not listed yet, then offers to open the samples folder. The question
// carries title (the application title; the program's name when empty).
void loadSampleFiles(ImageList &list, Settings &settings, Dialogs &dialogs,
                     const QString &programFolder, const std::function<void()> &processEvents,
                     const QString &title = QString());

} // namespace tessarine
