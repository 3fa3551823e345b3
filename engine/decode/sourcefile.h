#pragma once

// Opening a picture file for a decoder that reads it as a stream.

#include <QString>

#include <cstdio>

namespace tessarine {

// Opens a regular file for reading (a named pipe or a device is refused
// without waiting on it), with a buffer of its own; null on failure.
std::FILE *openPictureFile(const QString &path);

} // namespace tessarine
