#include "app/settings.h"

#include "core/errortrap.h"
#include "core/paths.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace tessarine {

namespace {

// The defaults, in one place.
const QString DefaultExtension = QStringLiteral("jpg");
const QString DefaultLastFolder;
const QString DefaultLastFolderDot;

} // namespace

// One store object per access, so nothing outlives the call and a value
// written by another program is seen by the next read.
QString Settings::read(const QString &key, const QString &fallback)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QLatin1String(Application));
    if (settings.status() == QSettings::AccessError)
        throw Failure(ErrorNumber::PermissionDenied,
                      QStringLiteral("Permission denied: ") + settings.fileName());
    settings.beginGroup(QLatin1String(Section));
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return fallback;
    // A value edited by hand with an unquoted comma comes back as a list:
    // it is still the text that was stored.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

void Settings::write(const QString &key, const QString &value)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QLatin1String(Application));
    settings.beginGroup(QLatin1String(Section));
    settings.setValue(key, value);
    settings.endGroup();
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw Failure(ErrorNumber::PermissionDenied,
                      QStringLiteral("Permission denied: ") + settings.fileName());
}

QString Settings::desktopFolder()
{
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty())
        throw Failure(ErrorNumber::InvalidProcedureCall,
                      QStringLiteral("Invalid procedure call or argument"));
    // Many Linux accounts have no Desktop folder: the home folder then.
    if (!IsExistingFolder(desktop))
        desktop = QDir::homePath();
    return QDir::toNativeSeparators(desktop) + separator();
}

QString Settings::text3() const
{
    const QString fallback = desktopFolder();
    return read(QStringLiteral("Text3"), fallback);
}

void Settings::setText3(const QString &value)
{
    write(QStringLiteral("Text3"), value);
}

QString Settings::extension() const
{
    return read(QStringLiteral("Extension"), DefaultExtension);
}

void Settings::setExtension(const QString &value)
{
    write(QStringLiteral("Extension"), value);
}

QString Settings::lastFolder() const
{
    return read(QStringLiteral("LastFolder"), DefaultLastFolder);
}

void Settings::setLastFolder(const QString &value)
{
    write(QStringLiteral("LastFolder"), value);
}

QString Settings::lastFolderDot() const
{
    return read(QStringLiteral("LastFolderDot"), DefaultLastFolderDot);
}

void Settings::setLastFolderDot(const QString &value)
{
    write(QStringLiteral("LastFolderDot"), value);
}

QString Settings::snapshot(const QString &fallback) const
{
    return read(QStringLiteral("Snapshot"), fallback);
}

void Settings::setSnapshot(const QString &value)
{
    write(QStringLiteral("Snapshot"), value);
}

} // namespace tessarine
