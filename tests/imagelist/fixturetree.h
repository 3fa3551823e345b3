#pragma once

// Builds small folder trees for the folder-scan tests (also used by the
// command-line tests): files, folders, links and names that are not valid
// UTF-8, made through the raw byte paths of the file system.

#include "core/errortrap.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <sys/syscall.h>
#endif

namespace fixture {

inline QByteArray raw(const QString &path)
{
    return QFile::encodeName(path);
}

// Creates a file (parents must exist) holding a few bytes.
inline bool makeFileRaw(const QByteArray &path, mode_t mode = 0644)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, "x", 1) == 1;
    ::close(fd);
    return written && ::chmod(path.constData(), mode) == 0;
}
inline bool makeFile(const QString &path, mode_t mode = 0644)
{
    return makeFileRaw(raw(path), mode);
}
inline bool makeDirRaw(const QByteArray &path)
{
    return ::mkdir(path.constData(), 0755) == 0;
}
inline bool makeDir(const QString &path)
{
    return makeDirRaw(raw(path));
}
inline bool makeLink(const QString &target, const QString &link)
{
    return ::symlink(raw(target).constData(), raw(link).constData()) == 0;
}

// Takes the permission-override capabilities away from the calling thread
// for its lifetime, so that root meets folder permissions like any user.
class WithoutPermissionOverride
{
public:
    WithoutPermissionOverride()
    {
#ifdef Q_OS_LINUX
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (::syscall(SYS_capget, &header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_lowered = ::syscall(SYS_capset, &header, lowered) == 0;
#endif
    }
    ~WithoutPermissionOverride()
    {
#ifdef Q_OS_LINUX
        if (m_lowered) {
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            ::syscall(SYS_capset, &header, m_saved);
        }
#endif
    }
    WithoutPermissionOverride(const WithoutPermissionOverride &) = delete;
    WithoutPermissionOverride &operator=(const WithoutPermissionOverride &) = delete;

private:
#ifdef Q_OS_LINUX
    __user_cap_data_struct m_saved[2] {};
#endif
    bool m_lowered = false;
};

// True when this process cannot list the folder (chmod 000 has an effect).
// (access() would not do: for root it ignores lowered capabilities.)
inline bool cannotList(const QString &folder)
{
    DIR *dir = ::opendir(raw(folder).constData());
    if (dir)
        ::closedir(dir);
    return dir == nullptr;
}

// Removes a tree by its raw names (QDir cannot name what is not UTF-8).
inline void removeTree(const QString &path)
{
    ::nftw(
        raw(path).constData(),
        [](const char *name, const struct stat *, int type, FTW *) {
            if (type == FTW_DP)
                ::chmod(name, 0755);
            return type == FTW_DP ? ::rmdir(name) : ::unlink(name), 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
}

// A temporary folder that also goes when it holds names that are not UTF-8.
class Sandbox
{
public:
    ~Sandbox() { removeTree(m_dir.path()); }
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Keeps every report instead of showing it.
class RecordingReporter : public tessarine::ErrorReporter
{
public:
    void showErrorReport(const QString &text) override { reports.append(text); }
    QStringList reports;
};

// The standard tree. Returns the rows a "*.*" scan of root gives, in order,
// for root without a final separator.
//
//   root/  b.jpg A.JPG a.jpg notes.txt noext ~temp.jpg x~y.jpg ctrl<02>.jpg
//          .hidden.jpg (hidden: left out)  .hiddenro.jpg (hidden, read-only: kept)
//          link.jpg -> b.jpg  broken.jpg -> missing  <FE>.jpg (not UTF-8: left out)
//          loop -> root (a link cycle)
//          sub/ c.jpg, toZeta -> ../Zeta (no cycle: walked), deeper/ d.jpg
//          .hiddendir/ e.jpg (a dot-folder: not walked)     Zeta/ f.jpg
//          bad<01>dir/ h.jpg   q?dir/ i.jpg   <FF>dir/ j.jpg   (odd names: not walked)
inline QStringList makeStandardTree(const QString &root, bool *ok)
{
    const QString r = root + QLatin1Char('/');
    bool good = makeDir(root);
    for (const char *name : {"b.jpg", "A.JPG", "a.jpg", "notes.txt", "noext", "~temp.jpg",
                             "x~y.jpg", "ctrl\x02.jpg", ".hidden.jpg"})
        good = makeFile(r + QString::fromUtf8(name)) && good;
    good = makeFile(r + QStringLiteral(".hiddenro.jpg"), 0444) && good;
    good = makeLink(QStringLiteral("b.jpg"), r + QStringLiteral("link.jpg")) && good;
    good = makeLink(QStringLiteral("missing.jpg"), r + QStringLiteral("broken.jpg")) && good;
    good = makeFileRaw(raw(r) + "\xfe.jpg") && good;
    good = makeLink(root, r + QStringLiteral("loop")) && good;
    good = makeDir(r + QStringLiteral("sub")) && makeFile(r + QStringLiteral("sub/c.jpg"))
        && makeLink(QStringLiteral("../Zeta"), r + QStringLiteral("sub/toZeta"))
        && makeDir(r + QStringLiteral("sub/deeper"))
        && makeFile(r + QStringLiteral("sub/deeper/d.jpg")) && good;
    good = makeDir(r + QStringLiteral(".hiddendir"))
        && makeFile(r + QStringLiteral(".hiddendir/e.jpg")) && good;
    good = makeDir(r + QStringLiteral("Zeta")) && makeFile(r + QStringLiteral("Zeta/f.jpg")) && good;
    good = makeDir(r + QStringLiteral("bad\x01" "dir"))
        && makeFile(r + QStringLiteral("bad\x01" "dir/h.jpg")) && good;
    good = makeDir(r + QStringLiteral("q?dir")) && makeFile(r + QStringLiteral("q?dir/i.jpg")) && good;
    good = makeDirRaw(raw(r) + "\xff" "dir") && makeFileRaw(raw(r) + "\xff" "dir/j.jpg") && good;
    *ok = good;
    QStringList rows;
    for (const char *name : {".hiddenro.jpg", "A.JPG", "a.jpg", "b.jpg", "ctrl\x02.jpg", "link.jpg",
                             "noext", "notes.txt", "x~y.jpg", "sub/c.jpg", "Zeta/f.jpg",
                             "sub/deeper/d.jpg", "sub/toZeta/f.jpg"})
        rows.append(r + QString::fromUtf8(name));
    return rows;
}

} // namespace fixture
