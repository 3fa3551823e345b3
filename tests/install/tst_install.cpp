// The program as `cmake --install` lays it out (into a DESTDIR, prefix /usr):
// what goes where, how the window finds its data folder there, and the
// installed window started on the offscreen platform.

#include "tests/app/fakedialogs.h"

#include "app/datafolder.h"
#include "app/form1.h"
#include "imagelist/imagelist.h"
#include "app/scrambler.h"
#include "app/settings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tessarine;

namespace {

QString installRoot()
{
    return qEnvironmentVariable("TESSARINE_INSTALL_ROOT");
}

QString appId()
{
    return qEnvironmentVariable("TESSARINE_APP_ID");
}

QString sourceDir()
{
    return qEnvironmentVariable("TESSARINE_SOURCE_DIR");
}

// Every file below folder, as sorted paths relative to it.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// The files the build keeps beside the program, as the data folder must
// hold them: path relative to the data folder -> source file.
QMap<QString, QString> expectedData()
{
    QMap<QString, QString> files;
    const QString beside = sourceDir() + QStringLiteral("/assets/beside");
    for (const QString &name : filesBelow(beside)) {
        if (name != QLatin1String(".keep"))
            files.insert(name, beside + QLatin1Char('/') + name);
    }
    const QString samples = sourceDir() + QStringLiteral("/Samples");
    for (const QString &name : filesBelow(samples))
        files.insert(QStringLiteral("Samples/") + name, samples + QLatin1Char('/') + name);
    return files;
}

QStringList installedSamples()
{
    QStringList paths;
    const QString folder = installRoot() + QStringLiteral("/share/tessarine/Samples");
    for (const QString &name : filesBelow(folder))
        paths.append(folder + QLatin1Char('/') + name);
    return paths;
}

void clearSettings()
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Marlobeck"));
    store.clear();
    store.sync();
}

bool makeFileIn(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

} // namespace

class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void programsAndDataFolder();
    void desktopFiles();
    void manPageNamesEveryOption();

    void dataFolder_data();
    void dataFolder();
    void windowFindsItsFilesInTheDataFolder();
    void buildTreeKeepsTheFolderBesideTheProgram();
    void installedWindowRecordsItsSamples();
};

void TestInstall::initTestCase()
{
    QVERIFY2(QFileInfo(installRoot()).isDir(), qPrintable(installRoot()));
    QVERIFY(!appId().isEmpty());
}

// Programs in bin/ and nothing beside them; the skin, the pointers and the
// samples in share/tessarine, byte for byte as in the source.
void TestInstall::programsAndDataFolder()
{
    const QString bin = installRoot() + QStringLiteral("/bin");
    QCOMPARE(QDir(bin).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             (QStringList{"tessarine", "tessarine-split"}));
    for (const QString &program : {QStringLiteral("tessarine"), QStringLiteral("tessarine-split")})
        QVERIFY2(QFileInfo(bin + QLatin1Char('/') + program).isExecutable(), qPrintable(program));

    const QString data = installRoot() + QStringLiteral("/share/tessarine");
    const QMap<QString, QString> expected = expectedData();
    QCOMPARE(filesBelow(data), expected.keys());
    QVERIFY(expected.contains(QStringLiteral("x/o.cjs")));
    QVERIFY(expected.contains(QStringLiteral("HAND-M.CUR")));
    QVERIFY(expected.contains(QStringLiteral("drag.ico")));
    QVERIFY(installedSamples().size() >= 4);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(contents(data + QLatin1Char('/') + it.key()) == contents(it.value()), qPrintable(it.key()));
}

// The menu entry, its icon in every size, the AppStream metadata, the man
// pages and the package's documents.
void TestInstall::desktopFiles()
{
    const QString share = installRoot() + QStringLiteral("/share");
    const QStringList entry = QString::fromUtf8(contents(share + QStringLiteral("/applications/")
                                                        + appId() + QStringLiteral(".desktop")))
                                  .split(QLatin1Char('\n'));
    QVERIFY(entry.contains(QStringLiteral("Exec=tessarine %F")));
    QVERIFY(entry.contains(QStringLiteral("Icon=") + appId()));
    const QStringList types = entry.filter(QRegularExpression(QStringLiteral("^MimeType=")));
    QCOMPARE(types.size(), 1);
    for (const char *type : {"image/bmp;", "image/jpeg;", "image/gif;", "image/png;",
                             "image/heic;", "image/heif;", "image/avif;"})
        QVERIFY2(types.first().contains(QLatin1String(type)), type);

    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QImage icon(share + QStringLiteral("/icons/hicolor/%1x%1/apps/").arg(size) + appId()
                          + QStringLiteral(".png"));
        QCOMPARE(icon.size(), QSize(size, size));
    }
    for (const QString &file :
         {QStringLiteral("icons/hicolor/scalable/apps/") + appId() + QStringLiteral(".svg"),
          QStringLiteral("metainfo/") + appId() + QStringLiteral(".metainfo.xml"),
          QStringLiteral("man/man1/tessarine.1.gz"), QStringLiteral("man/man1/tessarine-split.1.gz"),
          QStringLiteral("doc/tessarine/copyright"), QStringLiteral("doc/tessarine/changelog.gz")})
        QVERIFY2(QFileInfo(share + QLatin1Char('/') + file).size() > 0, qPrintable(file));
}

// The man page of tessarine-split keeps up with its --help.
void TestInstall::manPageNamesEveryOption()
{
    QProcess help;
    help.start(installRoot() + QStringLiteral("/bin/tessarine-split"), {QStringLiteral("--help")});
    QVERIFY(help.waitForFinished(60000));
    QCOMPARE(help.exitCode(), 0);
    const QString helpText = QString::fromUtf8(help.readAllStandardOutput() + help.readAllStandardError());

    QProcess unzip;
    unzip.start(QStringLiteral("gzip"),
                {QStringLiteral("-dc"), installRoot() + QStringLiteral("/share/man/man1/tessarine-split.1.gz")});
    QVERIFY(unzip.waitForFinished(60000));
    QCOMPARE(unzip.exitCode(), 0);
    const QString page = QString::fromUtf8(unzip.readAllStandardOutput()).replace(QLatin1String("\\-"),
                                                                                   QLatin1String("-"));

    QStringList options;
    const QRegularExpression option(QStringLiteral("(?<![\\w-])--[a-z][a-z-]*"));
    for (auto it = option.globalMatch(helpText); it.hasNext();)
        options.append(it.next().captured());
    options.removeDuplicates();
    QVERIFY(options.contains(QLatin1String("--rows")));
    for (const QString &name : options)
        QVERIFY2(page.contains(name), qPrintable(name + QStringLiteral(" is not in the man page")));
}

// The folder beside the program when it holds any of the files, else the
// data folder ../share/tessarine; with neither, the program's own folder.
void TestInstall::dataFolder_data()
{
    QTest::addColumn<QStringList>("files"); // made below a temporary root
    QTest::addColumn<QString>("expected");   // relative to that root
    QTest::newRow("installed") << QStringList{"share/tessarine/x/o.cjs", "share/tessarine/Samples/a.png"}
                               << QStringLiteral("share/tessarine");
    QTest::newRow("build tree") << QStringList{"bin/x/o.cjs", "bin/Samples/a.png",
                                               "share/tessarine/x/o.cjs"}
                                << QStringLiteral("bin");
    QTest::newRow("only samples beside") << QStringList{"bin/Samples/a.png", "share/tessarine/x/o.cjs"}
                                         << QStringLiteral("bin");
    QTest::newRow("only the hand beside") << QStringList{"bin/HAND-M.CUR", "share/tessarine/x/o.cjs"}
                                          << QStringLiteral("bin");
    QTest::newRow("only drag.ico in the data folder") << QStringList{"share/tessarine/drag.ico"}
                                                      << QStringLiteral("share/tessarine");
    QTest::newRow("a folder named like the skin") << QStringList{"bin/x/o.cjs/inside",
                                                                  "share/tessarine/HAND-M.CUR"}
                                                  << QStringLiteral("share/tessarine");
}

void TestInstall::dataFolder()
{
    QFETCH(QStringList, files);
    QFETCH(QString, expected);
    QTemporaryDir root;
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("bin"))));
    for (const QString &file : files)
        QVERIFY(makeFileIn(root.filePath(file)));
    QCOMPARE(tessarine::dataFolder(root.filePath(QStringLiteral("bin"))), root.filePath(expected));
}

// The window given the installed program's folder: the skin applied, the
// hand read, the samples recorded at start-up and loaded by "Load
// Sample/Example Files", all from share/tessarine.
void TestInstall::windowFindsItsFilesInTheDataFolder()
{
    clearSettings();
    const QString data = installRoot() + QStringLiteral("/share/tessarine");
    QCOMPARE(tessarine::dataFolder(installRoot() + QStringLiteral("/bin")), data);

    FakeDialogs dialogs;
    Settings settings;
    Form1::Environment environment;
    environment.programFolder = tessarine::dataFolder(installRoot() + QStringLiteral("/bin"));
    environment.homePage = QString();
    environment.drawChance = [] { return 50; };
    Form1 window(dialogs, settings, environment);
    window.Form_Load();
    QCOMPARE(window.programFolder(), data);
    QCOMPARE(window.styleSheet().toUtf8(), contents(data + QStringLiteral("/x/o.cjs")));
    QVERIFY(window.handCursor().has_value());

    dialogs.questionAnswers = {true};
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("PushButton6")), Qt::LeftButton);
    QCOMPARE(window.imageList().rows(), installedSamples());
    QCOMPARE(dialogs.texts(QStringLiteral("openUrl")),
             QStringList{QUrl::fromLocalFile(data + QStringLiteral("/Samples/")).toString()});
    QVERIFY(dialogs.texts(QStringLiteral("errorReport")).isEmpty());
}

// Run from the build tree (as this test is), the window keeps the folder of
// the program, which holds the files.
void TestInstall::buildTreeKeepsTheFolderBesideTheProgram()
{
    clearSettings();
    FakeDialogs dialogs;
    Settings settings;
    Form1::Environment environment;
    environment.recordSamples = [] {};
    Form1 window(dialogs, settings, environment);
    QCOMPARE(QDir(window.programFolder()), QDir(qEnvironmentVariable("TESSARINE_BIN_DIR")));
}

// The installed program itself, started offscreen with its own settings:
// at start-up it records the samples of its data folder.
void TestInstall::installedWindowRecordsItsSamples()
{
    QTemporaryDir config;
    const QString store = config.filePath(QStringLiteral("Marlobeck.conf"));
    QString recorded;
    // One start in a hundred offers the home page, which the offscreen
    // platform cannot open: that start stops at its error report before it
    // records anything, so the program is started again.
    for (int start = 0; start < 4 && recorded.isEmpty(); ++start) {
        QProcess window;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        window.setProcessEnvironment(environment);
        window.start(installRoot() + QStringLiteral("/bin/tessarine"), {});
        QVERIFY(window.waitForStarted(60000));
        bool homePageOffered = false;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                if (window.state() == QProcess::NotRunning)
                    return true;
                homePageOffered = homePageOffered
                    || window.readAllStandardError().contains("openUrl()");
                recorded = QSettings(store, QSettings::IniFormat)
                               .value(QStringLiteral("Tessarine/Snapshot"))
                               .toString();
                return homePageOffered || !recorded.isEmpty();
            }(),
            120000);
        QCOMPARE(window.state(), QProcess::Running); // it did not end by itself
        window.kill();
        window.waitForFinished(60000);
    }
    QVERIFY(!recorded.isEmpty());
    const QString samples = ShiftUnscramble(recorded, QString::fromLatin1(SampleListKey));
    QCOMPARE(samples.split(QLatin1Char('|')), installedSamples());
}

QTEST_MAIN(TestInstall)
#include "tst_install.moc"
