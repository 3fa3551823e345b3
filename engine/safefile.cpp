/*
 * Writes a file through a temporary that replaces the target only on commit, and turns every
 * failure into a Failure with an error number. Opening, writing and committing all go through
 * fail, which reads the device's error, cancels the write and then classifies the cause.
 * writeFileSafely runs that order: open, write all bytes, commit.
 */
#include "safefile.h"

#include "errortrap.h"

#include <QDir>
#include <QFileInfo>

namespace tessarine {

SafeFile::SafeFile(const QString &path)
    : m_path(path)
    , m_file(path)
{
    // With the fallback off, a folder where no temporary can be made gives a failure instead of a
    // write straight into the target.
    m_file.setDirectWriteFallback(false);
    if (path.isEmpty() || !m_file.open(QIODevice::WriteOnly))
        fail();
}

void SafeFile::write(const char *data, qsizetype size)
{
    if (m_file.write(data, size) != size)
        fail();
}

void SafeFile::commit()
{
    if (!m_file.commit())
        fail();
}

void SafeFile::fail()
{
    // The error code and its text are taken before cancelWriting discards the temporary.
    const QFileDevice::FileError error = m_file.error();
    const QString reason = m_file.errorString();
    m_file.cancelWriting();
    const QFileInfo info(m_path);
    // Folder checks come first, so a path under a missing folder reports PathNotFound whatever the
    // device said.
    if (m_path.isEmpty() || !info.absoluteDir().exists())
        throw Failure(ErrorNumber::PathNotFound, QStringLiteral("Path not found: ") + m_path);
    if (info.isDir())
        throw Failure(ErrorNumber::PathFileAccessError,
                      QStringLiteral("Path/File access error: ") + m_path + QStringLiteral(" is a folder"));
    // When the code is generic, the message text is matched too; "ermission" matches both
    // "Permission" and "permission".
    if (error == QFileDevice::PermissionsError || reason.contains(QLatin1String("ermission")))
        throw Failure(ErrorNumber::PermissionDenied, QStringLiteral("Permission denied: ") + m_path);
    if (error == QFileDevice::ResourceError || reason.contains(QLatin1String("space")))
        throw Failure(ErrorNumber::DiskFull, QStringLiteral("Disk full: ") + m_path);
    throw Failure(ErrorNumber::PathFileAccessError,
                  QStringLiteral("Path/File access error: ") + m_path + QStringLiteral(" (")
                      + reason + QLatin1Char(')'));
}

void writeFileSafely(const QString &path, const QByteArray &bytes)
{
    SafeFile file(path);
    file.write(bytes);
    file.commit();
}

} // namespace tessarine
