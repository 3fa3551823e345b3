/*
 * Keeps a locked registry of temporary files, so that a stop can remove each one still in flight,
 * and sweeps temporaries that dead processes left behind. Creation and renaming run under the same
 * lock as the stop. A stop therefore either comes before a temporary is recorded or waits until a
 * rename is done, and once stopped both calls refuse. The process id in each name is how the sweep
 * tells whose a leftover is.
 */
#include "core/interrupt.h"

#include <QSet>

#include <atomic>
#include <climits>
#include <mutex>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tessarine::interrupt {

namespace {

std::mutex registryLock;
QSet<QByteArray> temporaries; // under registryLock
std::atomic<bool> stopped{false};

std::mutex sweptLock;
// Guarded by sweptLock. A folder is entered before it is scanned, so it is never scanned twice,
// even when opening it fails.
QSet<QByteArray> swept; // folders already cleared of stale temporaries

constexpr char suffixMark[] = ".~";

// The process id of a name of this program's temporary naming, or 0 when
// the name is not one: "." + name + ".~PID-N" or ".~PID-N".
long long temporaryOwner(const char *name)
{
    const qsizetype length = qsizetype(std::strlen(name));
    if (length < 5 || name[0] != '.')
        return 0;
    const QByteArray text(name, length);
    // Example: ".a.png.~1234-7" has its mark at 6 and tail "1234-7", and gives 1234; ".~1234-7"
    // (mark 0) gives 1234 too; "..~1-2" (mark 1) gives 0.
    const qsizetype mark = text.lastIndexOf(suffixMark);
    // Either the suffix alone, or "." + at least one character + suffix.
    if (mark < 0 || (mark != 0 && mark < 2))
        return 0;
    const QByteArray tail = text.mid(mark + 2);
    const qsizetype dash = tail.indexOf('-');
    if (dash <= 0 || dash == tail.size() - 1)
        return 0;
    const auto allDigits = [](const QByteArray &digits) {
        for (const char c : digits)
            if (c < '0' || c > '9')
                return false;
        // At most 18 digits, so toLongLong cannot overflow.
        return !digits.isEmpty() && digits.size() <= 18;
    };
    const QByteArray pid = tail.left(dash);
    if (!allDigits(pid) || !allDigits(tail.mid(dash + 1)))
        return 0;
    return pid.toLongLong();
}

} // namespace

bool isStopped()
{
    return stopped.load();
}

bool beginTemporary(const std::function<QByteArray()> &create)
{
    const std::lock_guard<std::mutex> lock(registryLock);
    if (stopped.load())
        return false;
    const QByteArray path = create();
    if (!path.isEmpty())
        temporaries.insert(path);
    return true;
}

void forgetTemporary(const QByteArray &path)
{
    if (path.isEmpty())
        return;
    const std::lock_guard<std::mutex> lock(registryLock);
    temporaries.remove(path);
}

bool finishTemporary(const QByteArray &path, const std::function<void()> &rename)
{
    const std::lock_guard<std::mutex> lock(registryLock);
    if (stopped.load())
        return false;
    try {
        rename();
    } catch (...) {
        // A failed rename still drops the entry, and the exception then goes on to the caller.
        temporaries.remove(path);
        throw;
    }
    temporaries.remove(path);
    return true;
}

QByteArray temporaryNameFor(const QByteArray &finalPath, unsigned serial)
{
#ifdef Q_OS_UNIX
    const qint64 pid = ::getpid();
#else
    const qint64 pid = 0;
#endif
    const QByteArray suffix = suffixMark + QByteArray::number(pid) + '-'
        + QByteArray::number(serial);
    const qsizetype folderLength = finalPath.lastIndexOf('/') + 1;
    const qsizetype nameLength = finalPath.size() - folderLength;
    // 255 bytes is the longest file name the usual file systems take.
    if (1 + nameLength + suffix.size() <= 255)
        return finalPath.left(folderLength) + '.' + finalPath.mid(folderLength) + suffix;
    // The suffix's own dot leads here, giving "/out/.~42-3".
    return finalPath.left(folderLength) + '.' + suffix.mid(1);
}

void stopAndRemoveTemporaries()
{
    static std::atomic<bool> once{false};
    // exchange lets only the first caller go on, whatever thread it runs on.
    if (once.exchange(true))
        return;
    // Taken and never given back: the process ends right after.
    registryLock.lock();
    stopped.store(true);
    for (const QByteArray &path : std::as_const(temporaries)) {
#ifdef Q_OS_UNIX
        ::unlink(path.constData());
#endif
    }
    temporaries.clear();
}

void removeStaleTemporaries(const QByteArray &folder)
{
#ifdef Q_OS_UNIX
    const QByteArray where = folder.isEmpty() ? QByteArray(".") : folder;
    {
        const std::lock_guard<std::mutex> lock(sweptLock);
        if (swept.contains(where))
            return;
        swept.insert(where);
    }
    DIR *dir = ::opendir(where.constData());
    if (!dir)
        return;
    const int descriptor = ::dirfd(dir);
    const long long self = ::getpid();
    while (const dirent *entry = ::readdir(dir)) {
        const long long owner = temporaryOwner(entry->d_name);
        // Skips names that do not match, this process's own temporaries, and ids above INT_MAX,
        // which the pid_t cast could not hold.
        if (owner <= 0 || owner == self || owner > INT_MAX)
            continue;
        // A process that exists (or that we may not signal) still owns it.
        if (::kill(pid_t(owner), 0) == 0 || errno != ESRCH)
            continue;
        struct stat info
        {};
        // Checked relative to the opened folder without following links, so only a regular file is
        // unlinked, never a link or a folder.
        if (::fstatat(descriptor, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(info.st_mode))
            ::unlinkat(descriptor, entry->d_name, 0);
    }
    ::closedir(dir);
#else
    Q_UNUSED(folder);
#endif
}

} // namespace tessarine::interrupt
