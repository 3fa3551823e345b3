#pragma once

// What the "Add Image File(s)" command does with the open-file dialog's answer.
// The window shows the dialog and wires these pieces into its handler:
//
//   ErrorTrap trap(Location::AddFiles, reporter);
//   QStringList parts;                       // steps 100 to 106 set up the dialog
//   bool tooMany = false;
//   trap.step(108, [&] {                     // show the dialog
//       parts = addFilesResultParts(dialog.getOpenFileNames(...));
//       tooMany = !addFilesResultFits(parts);
//   });
//   if (tooMany) { show tooManyFilesMessage() with the application title; return; }
//   appendAddFilesResult(parts, trap, list); // steps 110 to 134
//
// The result parts are those of the classic dialog: empty when cancelled, one
// full path when one file was chosen, otherwise the folder followed by the
// bare names of the chosen files.

#include "errortrap.h"
#include "paths.h"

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
// Throws Failure(ErrorNumber::BufferTooSmall) when the parts do not fit.
void checkAddFilesResult(const QStringList &parts);

// "You've selected too many files to add." CR CR "Please try adding via the
// "Add All" button." — shown instead of the error report for BufferTooSmall.
QString tooManyFilesMessage();

// The rows the parts add, in order: the one path unchanged, or
// NormalisePath(folder + separator + name) for every name.
QStringList addFilesRows(const QStringList &parts, PathStyle style = PathStyle::Native);

// Steps 110 to 134 of the command under its trap: appends the rows of parts.
// A failed statement is reported with its step and costs at most one row.
void appendAddFilesResult(const QStringList &parts, ErrorTrap &trap, const std::function<void(const QString &)> &append,
                          PathStyle style = PathStyle::Native);
void appendAddFilesResult(const QStringList &parts, ErrorTrap &trap, ImageList &list,
                          PathStyle style = PathStyle::Native);

} // namespace tessarine
