#pragma once

// Writing a tile file: straight into a hidden temporary file beside it, moved
// into place when whole. The tile encoders write through it, the page writer
// through writeFileQuickly.

#include "core/errortrap.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace tessarine {

// A tile file written through a temporary file in the same folder that is
// moved over the final name on commit, like SafeFile, without forcing the
// data to disk on every tile. Any case it does not handle plainly (a final
// name that is a link or cannot be replaced, a failed write) is answered by
// a Failure that reads as SafeFile's would; callers that hold the whole
// content retry with SafeFile to get its exact report.
class TileFile
{
public:
    TileFile() = default;
    ~TileFile();
    TileFile(const TileFile &) = delete;
    TileFile &operator=(const TileFile &) = delete;

    // Creates the temporary file for path; false when this path is left to
    // SafeFile (nothing is reported).
    bool open(const QString &path);
    // Writes at offset; throws Failure.
    void writeAt(std::int64_t offset, const char *data, std::size_t size);
    // Moves the file into place; throws Failure.
    void commit();
    // Removes the temporary file, if any.
    void discard();
    bool isOpen() const { return m_fd >= 0; }

private:
    [[noreturn]] void fail(int error);

    QString m_path;
    QByteArray m_temp;
    int m_fd = -1;
};

// Writes bytes to path through TileFile, or through SafeFile when TileFile
// declines or fails, so a failure is always reported as SafeFile reports it.
void writeFileQuickly(const QString &path, const QByteArray &bytes);

} // namespace tessarine
