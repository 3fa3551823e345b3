#pragma once

// The "Add Image File(s)" command: its numbered steps, all under the
// command's trap, from the open-file dialog's answer to the rows appended.
// The window's handler only makes the trap, passes the dialog, and shows
// tooManyFilesMessage() when the command says so:
//
//   ErrorTrap trap(Location::AddFiles, reporter);
//   if (addChosenFiles([&] { return dialogs.openFiles(...); }, trap, list)
//       == AddFilesOutcome::TooManyFiles)
//       show tooManyFilesMessage() with the application title;
//
// The result parts are those of the classic dialog: empty when cancelled, one
// full path when one file was chosen, otherwise the folder followed by the
// bare names of the chosen files.

#include "core/errortrap.h"
#include "core/paths.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace tessarine {

class ImageList;

// The dialog's result holds at most this many characters: the parts joined
// with one separator character between them, no terminator counted.
inline constexpr int AddFilesResultLimit = 30000;

// The parts for the full paths a Qt file dialog returns: none, the one path
// as it came, or the folder and the names. Names typed with paths of their
// own may lie in different folders; the folder is then the deepest one they
// all share and each name keeps the rest of its path (throws Failure when
// they share none, as files on two drives). A folder that is a root keeps its
// final separator, as the classic dialog returns it.
QStringList addFilesResultParts(const QStringList &chosenPaths,
                                PathStyle style = PathStyle::Native);

// True when the parts fit the dialog's result (AddFilesResultLimit).
bool addFilesResultFits(const QStringList &parts);

// "You've selected too many files to add." CR CR "Please try adding via the
// "Add All" button." — shown when a choice does not fit the dialog's result.
QString tooManyFilesMessage();

// Steps 110 to 134 of the command under its trap: appends the rows of parts,
// in order: the one path unchanged, or NormalisePath(folder + separator +
// name) for every name. A failed statement is reported with its step and
// costs at most one row.
void appendAddFilesResult(const QStringList &parts, ErrorTrap &trap,
                          const std::function<void(const QString &)> &append,
                          PathStyle style = PathStyle::Native);
void appendAddFilesResult(const QStringList &parts, ErrorTrap &trap, ImageList &list,
                          PathStyle style = PathStyle::Native);

// How the command ended: rows appended (or none, when cancelled or failed),
// or a choice too long for the dialog's result, with nothing appended.
enum class AddFilesOutcome { Done, TooManyFiles };

// The command from the dialog on: step 108 asks chooseFiles (the open-file
// dialog) for the chosen paths and makes the result parts; when they do not
// fit the result the command ends with TooManyFiles; else steps 110 to 134
// append the rows. Every failure is reported through the trap at its step.
AddFilesOutcome addChosenFiles(const std::function<QStringList()> &chooseFiles, ErrorTrap &trap,
                               const std::function<void(const QString &)> &append,
                               PathStyle style = PathStyle::Native);
AddFilesOutcome addChosenFiles(const std::function<QStringList()> &chooseFiles, ErrorTrap &trap,
                               ImageList &list, PathStyle style = PathStyle::Native);

} // namespace tessarine
