/*
 * Sets up and undoes conditions that take a folder or file away from the tests: a small tmpfs, a
 * read-only folder, an immutable file, and a switch to the user nobody. The mount and chattr work
 * goes through runTool. Each constructor records ok and, on failure, a reason in why. Each
 * destructor undoes only what its constructor achieved, so an object that failed leaves nothing to
 * clean up. Which path a constructor takes depends on runningAsRoot.
 */
#include "tests/hostile/sandbox.h"

#include <QFile>
#include <QProcess>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {
constexpr uid_t kNobody = 65534;
}

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

bool runTool(const QString &program, const QStringList &arguments, QString *output)
{
    QProcess process;
    // Standard output and standard error are merged, so output holds both.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // The program gets 10 seconds to start. If it does not start, output holds a message instead
    // of program output.
    if (!process.waitForStarted(10000)) {
        if (output)
            *output = program + QStringLiteral(" cannot be started");
        return false;
    }
    process.waitForFinished(60000);
    if (output)
        *output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

TmpfsMount::TmpfsMount(const QString &folder, const QString &size)
    : m_folder(folder)
{
    // Without root there is no fallback: ok stays false and why explains why.
    if (!runningAsRoot()) {
        m_why = QStringLiteral("mounting a small tmpfs needs root");
        return;
    }
    QString output;
    m_mounted = runTool(QStringLiteral("mount"),
                        {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                         QStringLiteral("size=") + size, QStringLiteral("tmpfs"), folder},
                        &output);
    if (!m_mounted)
        m_why = QStringLiteral("cannot mount a tmpfs here: ") + output;
}

TmpfsMount::~TmpfsMount()
{
    // A plain unmount can fail, for example while the folder is busy. The lazy unmount then
    // detaches it anyway.
    if (m_mounted && !runTool(QStringLiteral("umount"), {m_folder}))
        runTool(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder});
}

ReadOnlyFolder::ReadOnlyFolder(const QString &folder)
    : m_folder(folder)
{
    if (!runningAsRoot()) {
        // Without root the folder becomes 0555, which keeps an ordinary user from writing.
        m_ok = QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                                 | QFile::ExeGroup | QFile::ReadOther
                                                 | QFile::ExeOther);
        if (!m_ok)
            m_why = QStringLiteral("cannot change the folder's permissions");
        return;
    }
    // Root writes through permission bits; a read-only mount stops it.
    QString output;
    // Binding the folder onto itself makes it a mount point, so only this folder can be remounted
    // read-only.
    m_bound = runTool(QStringLiteral("mount"),
                      {QStringLiteral("--bind"), folder, folder}, &output);
    if (!m_bound) {
        m_why = QStringLiteral("cannot bind-mount the folder: ") + output;
        return;
    }
    m_ok = runTool(QStringLiteral("mount"),
                   {QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), folder}, &output);
    if (!m_ok)
        m_why = QStringLiteral("cannot remount the folder read-only: ") + output;
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    // If the bind succeeded but the read-only remount failed, the bind is still undone.
    if (m_bound) {
        if (!runTool(QStringLiteral("umount"), {m_folder}))
            runTool(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder});
    } else if (m_ok) {
        // The permissions are set to 0700, owner only, so the folder can be written to and removed
        // again.
        QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

ImmutableFile::ImmutableFile(const QString &path)
    : m_path(path)
{
    if (!runningAsRoot()) {
        m_why = QStringLiteral("the immutable attribute needs root");
        return;
    }
    QString output;
    m_ok = runTool(QStringLiteral("chattr"), {QStringLiteral("+i"), path}, &output);
    if (!m_ok)
        m_why = QStringLiteral("chattr +i is not supported here: ") + output;
}

ImmutableFile::~ImmutableFile()
{
    if (m_ok)
        runTool(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
}

AsOrdinaryUser::AsOrdinaryUser()
{
    if (!runningAsRoot()) {
        m_ok = true;
        return;
    }
    // Keep root as the saved id, so the destructor can switch back.
    if (::setresgid(kNobody, kNobody, 0) != 0 || ::setresuid(kNobody, kNobody, 0) != 0) {
        // The group ids are changed before the user id because, once the user id is nobody, the
        // group could no longer be changed. On failure both are put back to root.
        m_why = QStringLiteral("cannot switch to the user nobody: ")
            + QString::fromLocal8Bit(std::strerror(errno));
        ::setresuid(0, 0, 0);
        ::setresgid(0, 0, 0);
        return;
    }
    m_switched = true;
    m_ok = true;
}

AsOrdinaryUser::~AsOrdinaryUser()
{
    if (m_switched) {
        // The user id goes back first, through the saved root id. Only then may the group ids
        // change. Carrying on as nobody would leave later tests running under the wrong user, so a
        // failure here stops the process.
        if (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0)
            qFatal("cannot switch back to root");
    }
}
