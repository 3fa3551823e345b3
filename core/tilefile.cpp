#include "core/tilefile.h"

#include "core/interrupt.h"
#include "core/safefile.h"

#include <QFile>

#include <atomic>
#include <cstring>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace tessarine {

// ---------------------------------------------------------------- TileFile

TileFile::~TileFile()
{
    discard();
}

#ifdef Q_OS_UNIX

bool TileFile::open(const QString &path)
{
    discard();
    if (path.isEmpty())
        return false;
    m_path = path;
    const QByteArray target = QFile::encodeName(path);
    struct stat info;
    mode_t mode = 0666;
    bool exists = false;
    if (::lstat(target.constData(), &info) == 0) {
        // Links, folders and read-only files (which SafeFile makes writable
        // before replacing them) go the careful way. A file we may not write
        // (another user's) is replaced all the same: the rename needs only
        // the folder's permission, and its failure is reported as such.
        if (!S_ISREG(info.st_mode) || !(info.st_mode & S_IWUSR))
            return false;
        exists = true;
        mode = info.st_mode & 0777;
    } else if (errno != ENOENT) {
        return false;
    }
    static std::atomic<unsigned> counter{0};
    interrupt::removeStaleTemporaries(target.left(target.lastIndexOf('/') + 1));
    // The temporary is hidden ("." + name + ".~PID-N") and known to the
    // interrupt registry, which removes it if the run is stopped; once
    // stopped, no new temporary is begun.
    interrupt::beginTemporary([&]() -> QByteArray {
        for (int attempt = 0; attempt < 16; ++attempt) {
            m_temp = interrupt::temporaryNameFor(target, counter.fetch_add(1));
            m_fd = ::open(m_temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          exists ? 0600 : mode);
            if (m_fd >= 0 || errno != EEXIST)
                break;
        }
        if (m_fd < 0)
            m_temp.clear();
        return m_temp;
    });
    if (m_fd < 0) {
        m_temp.clear();
        return false;
    }
    if (exists)
        ::fchmod(m_fd, mode);
    return true;
}

void TileFile::writeAt(std::int64_t offset, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(m_fd, data, size, off_t(offset));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        data += written;
        size -= std::size_t(written);
        offset += written;
    }
}

void TileFile::commit()
{
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(m_temp.constData());
        interrupt::forgetTemporary(m_temp);
        m_temp.clear();
        fail(error);
    }
    // Under the registry's lock, so a stop sees either the final file or the
    // temporary, never a rename half done.
    const QByteArray temp = m_temp;
    interrupt::finishTemporary(temp, [&] {
        if (::rename(temp.constData(), QFile::encodeName(m_path).constData()) != 0) {
            const int error = errno;
            ::unlink(temp.constData());
            m_temp.clear();
            fail(error);
        }
    });
    m_temp.clear();
}

void TileFile::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.isEmpty()) {
        ::unlink(m_temp.constData());
        interrupt::forgetTemporary(m_temp);
        m_temp.clear();
    }
}

// The same numbers and texts as SafeFile's failures.
void TileFile::fail(int error)
{
    discard();
    WriteProblem problem = WriteProblem::Other;
    if (error == EACCES || error == EPERM || error == EROFS)
        problem = WriteProblem::Permission;
    else if (error == ENOSPC || error == EDQUOT)
        problem = WriteProblem::DiskFull;
    throwWriteFailure(m_path, problem, QString::fromLocal8Bit(std::strerror(error)));
}

#else // elsewhere every tile takes SafeFile's way

bool TileFile::open(const QString &)
{
    return false;
}
void TileFile::writeAt(std::int64_t, const char *, std::size_t)
{
}
void TileFile::commit()
{
}
void TileFile::discard()
{
}
void TileFile::fail(int)
{
    throw Failure(ErrorNumber::PathFileAccessError, QStringLiteral("Path/File access error"));
}

#endif

void writeFileQuickly(const QString &path, const QByteArray &bytes)
{
    {
        TileFile file;
        if (file.open(path)) {
            try {
                file.writeAt(0, bytes.constData(), std::size_t(bytes.size()));
                file.commit();
                return;
            } catch (const Failure &) {
                // SafeFile tries again below and reports in its own words.
            }
        }
    }
    writeFileSafely(path, bytes);
}

} // namespace tessarine
