#pragma once

// The means by which the write-fault tests take a folder or file away from
// the program, as root (CI) or as an ordinary user. Each returns false and
// sets `why` when the machine does not allow it, so the test can skip with
// that reason. Everything is undone by the destructors.

#include <QString>
#include <QStringList>

bool runningAsRoot();

// Runs a program and waits; true when it exited with status 0. Its output
// goes to `output`.
bool runTool(const QString &program, const QStringList &arguments, QString *output = nullptr);

// A tmpfs of `size` (as mount's size= option) mounted on an existing folder.
class TmpfsMount
{
public:
    TmpfsMount(const QString &folder, const QString &size);
    ~TmpfsMount();
    bool ok() const { return m_mounted; }
    QString why() const { return m_why; }

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_why;
};

// A folder made read-only: a read-only bind mount of itself as root, its
// permissions (0555) otherwise.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &folder);
    ~ReadOnlyFolder();
    bool ok() const { return m_ok; }
    QString why() const { return m_why; }

private:
    QString m_folder;
    bool m_bound = false;
    bool m_ok = false;
    QString m_why;
};

// A file that nobody, root included, may replace or remove: the immutable
// attribute (chattr +i), where the file system has it.
class ImmutableFile
{
public:
    explicit ImmutableFile(const QString &path);
    ~ImmutableFile();
    bool ok() const { return m_ok; }
    QString why() const { return m_why; }

private:
    QString m_path;
    bool m_ok = false;
    QString m_why;
};

// Runs the process as the unprivileged user "nobody" (real and effective
// ids) while it lives, when started as root; as an ordinary user it changes
// nothing. Lets root test what permission bits do to an ordinary user.
class AsOrdinaryUser
{
public:
    AsOrdinaryUser();
    ~AsOrdinaryUser();
    bool ok() const { return m_ok; }
    QString why() const { return m_why; }

private:
    bool m_switched = false;
    bool m_ok = false;
    QString m_why;
};
