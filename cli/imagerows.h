#pragma once

// The rows tessarine-split processes: its image arguments in order, where a
// folder argument stands for the files found in it and in every folder below
// it, found as a folder dropped on the window's list is (every file), or with
// --ext as the window's folder command finds them ("*." + extension).

#include "cli/arguments.h"

#include "core/errortrap.h"

namespace tessarine::cli {

// The pattern folder arguments are scanned with: "*.*", or "*." + extension.
QString folderPattern(const Arguments &arguments);

// The rows for the image arguments; failures of the folder walk are reported
// to reporter.
QStringList imageRows(const Arguments &arguments, ErrorReporter &reporter);

} // namespace tessarine::cli
