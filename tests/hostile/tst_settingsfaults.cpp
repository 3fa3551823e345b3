// The settings store when its file cannot be read or written: the window
// still starts, shows the defaults, and says so instead of losing what the
// user typed without a word.

#include "tests/app/fakedialogs.h"
#include "tests/hostile/sandbox.h"
#include "tests/support/fixtures.h"

#include "app/form1.h"
#include "app/settings.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <memory>

#include <unistd.h>

using namespace tessarine;
using fixtures::readFile;

namespace {

QString storeFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Marlobeck.conf");
}

// Removes whatever lies at the store's place, file or folder.
void clearStore()
{
    const QString path = storeFile();
    runTool(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

// Writes the store's file directly, with a time of its own: QSettings keeps
// the files it has read in a cache of the process and trusts it while size
// and time stay the same, which would hide an unreadable file from it (a new
// process has no such cache).
void storeValues()
{
    static int written = 0;
    QFile file(storeFile());
    QVERIFY(QDir().mkpath(QFileInfo(storeFile()).absolutePath()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Tessarine]\nText3=/stored/folder\nSnapshot=\\x5scrambled\n");
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-1).addSecs(++written),
                             QFileDevice::FileModificationTime));
}

struct Window
{
    Window()
    {
        Form1::Environment environment;
        environment.programFolder = QDir::tempPath() + QStringLiteral("/no-such-program-folder");
        environment.homePage = QString();
        environment.drawChance = [] { return 50; };
        environment.recordSamples = [] {};
        environment.endProcess = [] {};
        form = std::make_unique<Form1>(dialogs, settings, environment);
        form->Form_Load();
    }
    QLineEdit *text3() const { return form->findChild<QLineEdit *>(QStringLiteral("Text3")); }

    FakeDialogs dialogs;
    Settings settings;
    std::unique_ptr<Form1> form;
};

} // namespace

class TestSettingsFaults : public QObject
{
    Q_OBJECT

private slots:
    void init() { clearStore(); }
    void cleanup() { clearStore(); }

    void storeThatCannotBeRead();
    void storeThatCannotBeWritten();
    void unreadableStoreIsNotOverwritten();
};

// The store's file is a folder: nothing can be read from it or written to
// it. The window starts with the default output folder, reports the
// failure, and tells once (not at every keystroke) that the folder typed
// will not be remembered; the field keeps what was typed.
void TestSettingsFaults::storeThatCannotBeRead()
{
    QVERIFY(QDir().mkpath(storeFile()));
    Window window;
    QVERIFY(window.text3());
    QCOMPARE(window.text3()->text(), Settings::desktopFolder());
    const int atStart = int(window.dialogs.calls.size());
    QVERIFY2(atStart >= 1, "the unreadable store went unreported");
    for (const auto &call : window.dialogs.calls)
        QVERIFY2(call.text.contains(storeFile()), qPrintable(call.text));

    window.text3()->clear();
    QTest::keyClicks(window.text3(), QStringLiteral("/home/me/out"));
    QCOMPARE(window.text3()->text(), QStringLiteral("/home/me/out"));
    QVERIFY2(window.dialogs.calls.size() <= atStart + 1,
             qPrintable(QStringLiteral("%1 boxes while typing").arg(window.dialogs.calls.size() - atStart)));
}

// A store that can be read but not written (immutable as root, read-only
// otherwise): the stored folder shows, and one message (not one for every
// keystroke) says that the folder will not be remembered; the old value
// stays stored.
void TestSettingsFaults::storeThatCannotBeWritten()
{
    storeValues();
    const QByteArray before = readFile(storeFile());
    std::unique_ptr<ImmutableFile> locked;
    if (runningAsRoot()) {
        locked = std::make_unique<ImmutableFile>(storeFile());
        if (!locked->ok())
            QSKIP(qPrintable(locked->why()));
    } else {
        QVERIFY(QFile::setPermissions(storeFile(), QFile::ReadOwner));
    }
    Window window;
    QCOMPARE(window.text3()->text(), QStringLiteral("/stored/folder"));

    window.text3()->clear();
    QTest::keyClicks(window.text3(), QStringLiteral("/home/me/out"));
    QCOMPARE(window.text3()->text(), QStringLiteral("/home/me/out"));
    // Start-up already writes the field back, so the message may come then.
    const int shown = int(window.dialogs.calls.size());
    QVERIFY2(shown == 1, qPrintable(QStringLiteral("%1 boxes").arg(shown)));
    QVERIFY2(window.dialogs.calls.last().text.contains(storeFile()),
             qPrintable(window.dialogs.calls.last().text));
    locked.reset();
    QCOMPARE(readFile(storeFile()), before);
}

// A store file the user cannot read (permissions, seen as an ordinary user):
// the window starts with the defaults and reports it, and typing does not
// replace the file by one that holds only the new folder (the recorded
// sample list and every other value would be gone).
void TestSettingsFaults::unreadableStoreIsNotOverwritten()
{
    storeValues();
    const QByteArray before = readFile(storeFile());
    const QString folder = QFileInfo(storeFile()).absolutePath();
    const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
        | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(folder, everyone));
    QVERIFY(QFile::setPermissions(storeFile(), QFile::WriteOwner));
    if (runningAsRoot())
        QVERIFY(::chown(QFile::encodeName(storeFile()).constData(), 65534, 65534) == 0);
    QString text;
    int shownAtStart = 0;
    int shownWhileTyping = 0;
    {
        AsOrdinaryUser user;
        if (!user.ok())
            QSKIP(qPrintable(user.why()));
        Window window;
        text = window.text3()->text();
        shownAtStart = int(window.dialogs.calls.size());
        window.text3()->clear();
        QTest::keyClicks(window.text3(), QStringLiteral("/x"));
        shownWhileTyping = int(window.dialogs.calls.size()) - shownAtStart;
    }
    QFile::setPermissions(storeFile(), QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(text, Settings::desktopFolder());
    QVERIFY(shownAtStart >= 1);
    QVERIFY(shownWhileTyping <= 1);
    QCOMPARE(readFile(storeFile()), before);
}

QTEST_MAIN(TestSettingsFaults)
#include "tst_settingsfaults.moc"
