#include "core/safefile.h"

#include "core/errortrap.h"
#include "core/interrupt.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_LINUX
#include <climits>
#endif
#ifdef Q_OS_UNIX
#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tessarine {

namespace {

// The name of the temporary file open on descriptor, where it has one. Qt
// makes an unnamed temporary where the file system allows it (it vanishes
// with the process); elsewhere it names it after the final file.
QByteArray temporaryPathOf(int descriptor)
{
#ifdef Q_OS_LINUX
    if (descriptor < 0)
        return {};
    char target[PATH_MAX + 1];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(descriptor);
    const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
    if (length <= 0 || target[0] != '/')
        return {};
    QByteArray path(target, length);
    if (path.endsWith(" (deleted)"))
        return {};
    return path;
#else
    Q_UNUSED(descriptor);
    return {};
#endif
}

} // namespace

SafeFile::SafeFile(const QString &path)
    : m_path(path)
    , m_saveFile(std::in_place, path)
    , m_file(*m_saveFile)
{
    m_file.setDirectWriteFallback(false);
    // A read-only file of that name is replaced like any other, as the forced
    // delete of the old page did (QSaveFile refuses a file it could not write
    // in place; the new file is moved over it, so only the old one's mode
    // changes).
    const QFileInfo existing(path);
    if (!path.isEmpty() && existing.isSymLink()) {
        // A link under the final name is replaced itself, as the old page's
        // delete did: QSaveFile would write through it into whatever file it
        // points to.
        if (!QFile::remove(path))
            throw Failure(ErrorNumber::PermissionDenied,
                          QStringLiteral("Permission denied: ") + path);
    } else if (!path.isEmpty() && existing.isFile() && !existing.isWritable()) {
        QFile::setPermissions(path, existing.permissions() | QFileDevice::WriteOwner);
#ifdef Q_OS_UNIX
        // Another user's file (left by a run with sudo, or in a shared
        // folder) stays unwritable, and QSaveFile refuses it; it can still be
        // replaced wherever the folder lets us rename over it. The file is
        // then saved under a hidden stand-in name and moved over it.
        if (!QFileInfo(path).isWritable()) {
            static std::atomic<unsigned> serial{1u << 31}; // apart from TileFile's
            const QByteArray target = QFile::encodeName(path);
            struct stat info
            {};
            if (::stat(target.constData(), &info) == 0)
                m_mode = (info.st_mode & 0777) | S_IWUSR;
            m_standIn = interrupt::temporaryNameFor(target, serial.fetch_add(1));
            m_file.setFileName(QFile::decodeName(m_standIn));
        }
#endif
    }
    if (path.isEmpty())
        fail();
    const QByteArray target = QFile::encodeName(path);
    interrupt::removeStaleTemporaries(target.left(target.lastIndexOf('/') + 1));
    // Once the run is stopped no new file is begun; the temporary is known to
    // the interrupt registry, which removes it if the run is stopped.
    bool opened = false;
    const bool begun = interrupt::beginTemporary([&]() -> QByteArray {
        opened = m_file.open(QIODevice::WriteOnly);
        if (opened)
            m_temp = temporaryPathOf(m_file.handle());
        return m_temp;
    });
    if (!begun)
        throw Failure(ErrorNumber::PathFileAccessError,
                      QStringLiteral("Path/File access error: ") + path
                          + QStringLiteral(" (interrupted)"));
    if (!opened)
        fail();
}

SafeFile::~SafeFile()
{
    // The temporary goes first, then the registry forgets it.
    m_saveFile.reset();
    interrupt::forgetTemporary(m_temp);
}

void SafeFile::write(const char *data, qsizetype size)
{
    // A short write (the disk filled up part-way) is followed by one for the
    // rest, which meets the cause.
    while (size > 0) {
        const qint64 written = m_file.write(data, size);
        if (written <= 0)
            fail();
        data += written;
        size -= written;
    }
}

void SafeFile::commit()
{
    // QSaveFile::commit() does not notice a failure of its last flush (where
    // a full disk shows) and would move a truncated file into place.
    // The move happens under the interrupt registry's lock, so a stop sees
    // either the final file or the temporary.
    bool committed = false;
    int moveError = 0;
    interrupt::finishTemporary(m_temp, [&] {
        committed = m_file.flush() && m_file.commit();
#ifdef Q_OS_UNIX
        // The stand-in is moved over the other user's file at once, still
        // under the lock, so a stop never finds it.
        if (committed && !m_standIn.isEmpty()) {
            ::chmod(m_standIn.constData(), m_mode);
            if (::rename(m_standIn.constData(), QFile::encodeName(m_path).constData()) != 0) {
                moveError = errno;
                ::unlink(m_standIn.constData());
            }
        }
#endif
    });
    if (!committed)
        fail();
    m_temp.clear();
#ifdef Q_OS_UNIX
    if (moveError != 0) {
        // What really cannot be replaced: a sticky folder, say, keeps
        // another user's file from anyone but its owner and the folder's.
        WriteProblem problem = WriteProblem::Other;
        if (moveError == EACCES || moveError == EPERM || moveError == EROFS)
            problem = WriteProblem::Permission;
        else if (moveError == ENOSPC || moveError == EDQUOT)
            problem = WriteProblem::DiskFull;
        throwWriteFailure(m_path, problem, QString::fromLocal8Bit(std::strerror(moveError)));
    }
#endif
}

void SafeFile::fail()
{
    // A buffer that could only be written in part fails without a cause;
    // writing the rest once more meets it (a full disk, say).
    if (m_file.error() == QFileDevice::WriteError && m_file.isOpen())
        m_file.flush();
    const QFileDevice::FileError error = m_file.error();
    const QString reason = m_file.errorString();
    m_file.cancelWriting();
    WriteProblem problem = WriteProblem::Other;
    if (error == QFileDevice::PermissionsError || reason.contains(QLatin1String("ermission")))
        problem = WriteProblem::Permission;
    else if (error == QFileDevice::ResourceError || reason.contains(QLatin1String("space")))
        problem = WriteProblem::DiskFull;
    throwWriteFailure(m_path, problem, reason);
}

void throwWriteFailure(const QString &path, WriteProblem problem, const QString &reason)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.absoluteDir().exists())
        throw Failure(ErrorNumber::PathNotFound, QStringLiteral("Path not found: ") + path);
    if (info.isDir())
        throw Failure(ErrorNumber::PathFileAccessError,
                      QStringLiteral("Path/File access error: ") + path
                          + QStringLiteral(" is a folder"));
    if (problem == WriteProblem::Permission)
        throw Failure(ErrorNumber::PermissionDenied, QStringLiteral("Permission denied: ") + path);
    if (problem == WriteProblem::DiskFull)
        throw Failure(ErrorNumber::DiskFull, QStringLiteral("Disk full: ") + path);
    throw Failure(ErrorNumber::PathFileAccessError,
                  QStringLiteral("Path/File access error: ") + path + QStringLiteral(" (") + reason
                      + QLatin1Char(')'));
}

void writeFileSafely(const QString &path, const QByteArray &bytes)
{
    SafeFile file(path);
    file.write(bytes);
    file.commit();
}

} // namespace tessarine
