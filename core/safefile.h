#pragma once

// Writing a file so that its final name only ever shows a complete file: the
// bytes go to a temporary file in the same folder, which is moved over the
// final name once everything is written. A failed write leaves any earlier
// file of that name untouched. Failures are thrown as Failure with the
// classic file error numbers (76 path not found, 70 permission denied,
// 61 disk full, 75 any other access error); the description names the path.

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <optional>

namespace tessarine {

class SafeFile
{
public:
    // Creates the temporary file; throws on failure.
    explicit SafeFile(const QString &path);
    ~SafeFile();
    SafeFile(const SafeFile &) = delete;
    SafeFile &operator=(const SafeFile &) = delete;
    void write(const char *data, qsizetype size);
    void write(const QByteArray &bytes) { write(bytes.constData(), bytes.size()); }
    // Moves the finished file over the final name; throws on failure. A
    // SafeFile destroyed without commit() leaves no trace.
    void commit();

private:
    [[noreturn]] void fail();

    QString m_path;
    // The temporary's name where the file system gave it one (empty for an
    // unnamed temporary, which vanishes with the process).
    QByteArray m_temp;
    // Where another user's file holds the final name: the hidden name the
    // file is saved under before it is moved over that file, and its mode.
    QByteArray m_standIn;
    unsigned m_mode = 0644;
    std::optional<QSaveFile> m_saveFile;
    QSaveFile &m_file;
};

// What went wrong when a file could not be written, as far as the cause is known.
enum class WriteProblem { Permission, DiskFull, Other };

// Throws the Failure for a file that could not be written to path: path not
// found, a folder in the way, or the problem given (reason is the system's
// own text, shown for Other).
[[noreturn]] void throwWriteFailure(const QString &path, WriteProblem problem,
                                    const QString &reason);

// Writes bytes as the whole content of path through a SafeFile.
void writeFileSafely(const QString &path, const QByteArray &bytes);

} // namespace tessarine
