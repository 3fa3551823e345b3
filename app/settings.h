#pragma once

// The values the program keeps between runs, in the per-user settings store
// (QSettings: an INI file under the user's configuration folder on Linux,
// the registry on Windows), addressed as application "Marlobeck", section
// "Tessarine", key. Every value is a string. Nothing is cached: each read
// goes to the store and each write is synced at once, so a value written by
// one command is what the next read sees. Nothing is ever deleted.

#include <QString>

namespace tessarine {

class Settings
{
public:
    Settings() = default;

    // The output folder. Its default, the desktop folder followed by a
    // separator, is worked out on every read, also when a value is stored;
    // throws Failure when the desktop folder is unknown.
    QString text3() const;
    void setText3(const QString &value);
    // The folder scan's extension; "jpg" by default.
    QString extension() const;
    void setExtension(const QString &value);
    // The folder scan's last folder; empty by default.
    QString lastFolder() const;
    void setLastFolder(const QString &value);
    // The output-folder picker's start folder; empty by default.
    QString lastFolderDot() const;
    void setLastFolderDot(const QString &value);
    // The recorded sample list; fallback when nothing is stored (start-up
    // tests it against the empty string).
    QString snapshot(const QString &fallback = QString()) const;
    void setSnapshot(const QString &value);

    // The desktop folder followed by the native separator, or the home
    // folder when the desktop folder does not exist; throws Failure when the
    // platform names no desktop folder.
    static QString desktopFolder();

    // The value stored under key, or fallback when there is none. A stored
    // empty string is returned as it is. Throws Failure when the store
    // cannot be read.
    static QString read(const QString &key, const QString &fallback);
    // Stores value under key and syncs; throws Failure when it cannot.
    static void write(const QString &key, const QString &value);

    static constexpr char Application[] = "Marlobeck";
    static constexpr char Section[] = "Tessarine";
};

} // namespace tessarine
