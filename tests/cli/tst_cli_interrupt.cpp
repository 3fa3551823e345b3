// tessarine-split stopped by a signal mid-run, and what the next run clears.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// Runs the built tessarine-split as a child process: one test signals it while it tiles and checks
// its exit and its output folder, the other plants leftover temporaries and checks which ones a
// finished run deletes.
class TestCliInterrupt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void signalStopsTheRun_data();
    void signalStopsTheRun();
    void nextRunRemovesOnlyDeadRunsTemporaries();

private:
    QString m_program;
    // Outlives each test function, so big.bmp made in initTestCase and cat.png made later stay
    // until the test object is destroyed.
    QTemporaryDir m_in;
    QString m_big;
};

void TestCliInterrupt::initTestCase()
{
    // If the variable is unset the path becomes just the program name after a slash, and the
    // QVERIFY2 below fails, printing that path.
    m_program = qEnvironmentVariable("TESSARINE_BIN_DIR") + QStringLiteral("/tessarine-split");
    QVERIFY2(QFile::exists(m_program), qPrintable(m_program));
    // Big enough that ten of it take a good while to cut into 100 tiles each.
    QImage picture(3000, 2000, QImage::Format_RGB888);
    for (int y = 0; y < picture.height(); ++y) {
        uchar *line = picture.scanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            line[3 * x] = uchar(x * 7 + y);
            line[3 * x + 1] = uchar(y * 3);
            line[3 * x + 2] = uchar(x ^ y);
        }
    }
    m_big = m_in.filePath(QStringLiteral("big.bmp"));
    QVERIFY(picture.save(m_big));
}

void TestCliInterrupt::signalStopsTheRun_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("name");
    QTest::newRow("Ctrl+C") << SIGINT << "SIGINT";
    QTest::newRow("kill") << SIGTERM << "SIGTERM";
    QTest::newRow("hang-up") << SIGHUP << "SIGHUP";
}

void TestCliInterrupt::signalStopsTheRun()
{
    QFETCH(int, signalNumber);
    QFETCH(QString, name);
    QTemporaryDir out;
    const QStringList images(10, m_big);
    QProcess process;
    // A 10 by 10 grid: a 3000 x 2000 picture gives 300 x 200 tiles, the size checked below.
    process.start(m_program, QStringList{"--rows", "10", "--cols", "10", "--out", out.path()} + images);
    QVERIFY(process.waitForStarted());
    // Signal as soon as the first tiles are under way.
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty(), 30000);
    // If all ten pictures were already done, the signal would test nothing.
    QCOMPARE(process.state(), QProcess::Running);
    ::kill(pid_t(process.processId()), signalNumber);
    // A normal exit with code 128 plus the signal number (130 for SIGINT, 143 for SIGTERM, 129 for
    // SIGHUP) means the program handled the signal and quit by itself; a process killed by the
    // signal would show as a crash.
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 128 + signalNumber);
    QVERIFY(process.readAllStandardError().endsWith(
        "tessarine-split: interrupted by " + name.toLatin1() + "; unfinished files removed\n"));

    // Nothing hidden is left, and every tile under its final name is whole:
    // a 300 x 200 BMP of 24 bits is 54 + 200 * 900 bytes.
    const QDir folder(out.path());
    const QRegularExpression finalName(QStringLiteral("^big(_\\d{4}\\.bmp|\\.htm)$"));
    QStringList others;
    for (const QString &file : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (!finalName.match(file).hasMatch())
            others.append(file);
    // Comparing with an empty list makes a failure print the stray names.
    QCOMPARE(others, QStringList());
    const QStringList tiles = folder.entryList({QStringLiteral("*.bmp")}, QDir::Files);
    for (const QString &tile : tiles) {
        // Each row is 300 * 3 = 900 bytes, already a multiple of four, so no padding is added.
        QCOMPARE(QFileInfo(folder.filePath(tile)).size(), qint64(54 + 200 * 900));
        QCOMPARE(QImage(folder.filePath(tile)).size(), QSize(300, 200));
    }
}

void TestCliInterrupt::nextRunRemovesOnlyDeadRunsTemporaries()
{
    // A process that has ended: its id names the temporaries of a run that
    // was killed outright.
    QProcess gone;
    gone.start(QStringLiteral("true"));
    QVERIFY(gone.waitForStarted());
    // Read before waitForFinished, since QProcess gives 0 as the id once no process runs.
    const QByteArray dead = QByteArray::number(gone.processId());
    QVERIFY(gone.waitForFinished());
    const QByteArray alive = QByteArray::number(QCoreApplication::applicationPid());

    QTemporaryDir out;
    // Both start with a dot and end in ~, an ended process's id, a dash and a number; each kept
    // name differs in one of those points or carries a running id.
    const QStringList removed{"." "cat_0001.bmp.~" + dead + "-7", ".~" + dead + "-12"};
    const QStringList kept{
        "." "cat_0002.bmp.~" + alive + "-3", // its run still goes on
        "cat_0003.bmp.~" + dead + "-4",      // not this program's naming
        ".cat_0004.bmp.~" + dead + "-x",     ".cat_0005.bmp.~" + dead,
        ".cat.htm." + dead,                  ".hidden-notes",
        "cat.bmp",
    };
    for (const QString &name : removed + kept) {
        QFile file(out.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

    QImage small(30, 20, QImage::Format_RGB32);
    small.fill(Qt::darkCyan);
    const QString cat = m_in.filePath(QStringLiteral("cat.png"));
    QVERIFY(small.save(cat));
    QProcess run;
    // One row and one column yield exactly cat_0001.bmp and cat.htm next to the planted files.
    run.start(m_program, {"--rows", "1", "--cols", "1", "--out", out.path(), cat});
    QVERIFY(run.waitForFinished(30000));
    QCOMPARE(run.exitCode(), 0);

    QStringList expected = kept + QStringList{"cat.htm", "cat_0001.bmp"};
    expected.sort();
    // Both sides are sorted the same way so only the set of names matters.
    QStringList left = QDir(out.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    left.sort();
    QCOMPARE(left, expected);
}

QTEST_GUILESS_MAIN(TestCliInterrupt)
#include "tst_cli_interrupt.moc"
