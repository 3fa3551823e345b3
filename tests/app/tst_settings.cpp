// The settings store: defaults, string values kept exactly, the address
// application "Marlobeck" / section "Tessarine", and no cache.

#include "app/settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

using namespace tessarine;

// Each test reads and writes the real user-scope native store under the name "Marlobeck", the same
// address Settings uses, so init empties it before every test function and no test sees another's
// values.
class SettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Marlobeck"));
        store.clear();
        // sync pushes the clearing out to the store at once, so the Settings objects made next
        // start from no keys at all.
        store.sync();
    }

    void defaults()
    {
        Settings settings;
        QCOMPARE(settings.text3(), Settings::desktopFolder());
        QVERIFY(Settings::desktopFolder().endsWith(QDir::separator()));
        QCOMPARE(settings.extension(), QStringLiteral("jpg"));
        QCOMPARE(settings.lastFolder(), QString());
        QCOMPARE(settings.lastFolderDot(), QString());
        QCOMPARE(settings.snapshot(), QString());
        // snapshot returns its argument when nothing is stored; without an argument, an empty
        // string.
        QCOMPARE(settings.snapshot(QStringLiteral("False")), QStringLiteral("False"));
        // Reading writes nothing.
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Marlobeck"));
        QVERIFY(store.allKeys().isEmpty());
    }

    void valuesKeptExactly_data()
    {
        QTest::addColumn<QString>("value");
        // Strings a store could read back as another type (a list, a number, a boolean, a value
        // tagged with "@") must each come back as the very same string.
        QTest::newRow("empty") << QString("");
        QTest::newRow("path with blanks") << QStringLiteral("/home/me/My Tiles/");
        QTest::newRow("windows path") << QStringLiteral("C:\\out\\");
        QTest::newRow("looks like a list") << QStringLiteral("a, b, c");
        QTest::newRow("looks like a number") << QStringLiteral("007");
        QTest::newRow("looks like a boolean") << QStringLiteral("true");
        QTest::newRow("at sign") << QStringLiteral("@Invalid()");
        QTest::newRow("quotes and semicolon") << QStringLiteral("\"x\";y=z");
        QTest::newRow("non-ASCII") << QStringLiteral("/srv/Bilder/Übersicht – 東京");
        QString codes;
        // Every Latin-1 code except 0.
        for (int code = 1; code <= 255; ++code)
            codes += QChar(code);
        QTest::newRow("codes 1 to 255") << codes;
    }

    void valuesKeptExactly()
    {
        QFETCH(QString, value);
        Settings settings;
        settings.setText3(value);
        settings.setExtension(value);
        settings.setLastFolder(value);
        settings.setLastFolderDot(value);
        settings.setSnapshot(value);
        QCOMPARE(settings.text3(), value);
        QCOMPARE(settings.extension(), value);
        QCOMPARE(settings.lastFolder(), value);
        QCOMPARE(settings.lastFolderDot(), value);
        // With the "empty" row, a stored empty value must come back empty, not as the "False"
        // fallback given for an absent one.
        QCOMPARE(settings.snapshot(QStringLiteral("False")), value);
    }

    // The three-level address, and a value written elsewhere is seen at once.
    void addressAndNoCache()
    {
        Settings settings;
        settings.setExtension(QStringLiteral("png"));
        {
            QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Marlobeck"));
            // The setter has already written the value under Tessarine/Extension, so another
            // QSettings sees it without any further step by Settings.
            QCOMPARE(store.value(QStringLiteral("Tessarine/Extension")).toString(), QStringLiteral("png"));
            store.setValue(QStringLiteral("Tessarine/LastFolder"), QStringLiteral("/elsewhere"));
        }
        // The other QSettings writes its change when it is destroyed at the brace; Settings reads
        // the store on each call, so the new value shows here.
        QCOMPARE(settings.lastFolder(), QStringLiteral("/elsewhere"));
#ifdef Q_OS_LINUX
        // On Linux the native user-scope store for this name is the file Marlobeck.conf in the
        // generic config folder.
        const QString file = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/Marlobeck.conf");
        QVERIFY2(QFile::exists(file), qPrintable(file));
#endif
    }
};

QTEST_GUILESS_MAIN(SettingsTest)
#include "tst_settings.moc"
