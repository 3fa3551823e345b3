// tessarine-split as a script runs it: exit status, standard error, files.

#include "tests/support/programrun.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void splitsAndExitsZero();
    void failedStepsExitOne();
    void checksExitTwo_data();
    void checksExitTwo();
    void helpAndVersion();
    void relativeOutputFolder();

private:
    using Result = ProgramResult;
    Result run(const QStringList &arguments, const QString &workingFolder = {})
    {
        return runProgram(m_program, arguments, workingFolder);
    }
    QString image(const QString &name, int width = 60, int height = 40);
    QStringList outputFiles() const { return QDir(m_out->path()).entryList(QDir::Files, QDir::Name); }

    QString m_program;
    std::unique_ptr<QTemporaryDir> m_in;
    std::unique_ptr<QTemporaryDir> m_out;
};

void TestCli::initTestCase()
{
    m_program = builtProgram(QStringLiteral("tessarine-split"));
    QVERIFY2(QFile::exists(m_program), qPrintable(m_program));
}

void TestCli::init()
{
    m_in = std::make_unique<QTemporaryDir>();
    m_out = std::make_unique<QTemporaryDir>();
}

QString TestCli::image(const QString &name, int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb(x * 4, y * 6, 128));
    const QString path = m_in->filePath(name);
    if (!picture.save(path))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestCli::splitsAndExitsZero()
{
    const QString cat = image("cat.png");
    const Result result = run({"--rows", "2", "--cols", "3", "--out", m_out->path(), cat});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, "tessarine-split: Done.\n"); // no progress line off a terminal
    QCOMPARE(outputFiles(),
             QStringList({"cat.htm", "cat_0001.bmp", "cat_0002.bmp", "cat_0003.bmp", "cat_0004.bmp",
                          "cat_0005.bmp", "cat_0006.bmp"}));
    QFile page(m_out->filePath("cat.htm"));
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QByteArray bytes = page.readAll();
    QVERIFY(bytes.startsWith("<html><title>Image Split</title><body><table cellpadding=0 cellspacing=0 border=0><tr><td><img src='"
                             + m_out->filePath("cat_0001.bmp").toUtf8() + "'/></td>"));
    QVERIFY(bytes.endsWith("cat_0006.bmp'/></td></table></body></html>"));

    const Result jpeg = run({"--format", "jpg", "--quality", "80", "--rows", "1", "--cols", "2",
                             "--out", m_out->path(), cat});
    QCOMPARE(jpeg.exitCode, 0);
    QCOMPARE(QImage(m_out->filePath("cat_0002.jpg")).size(), QSize(30, 40));
}

void TestCli::failedStepsExitOne()
{
    const QString good = image("good.png");
    const QString missing = m_in->filePath("missing.png");
    const Result result = run({"--out", m_out->path(), missing, good});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err,
             "tessarine-split: Application Error\nFile not found: " + missing
                 + "\nin Quorvane2021/08/31.Form1.PushButton2_Click at line 128\n\n"
                   "Please email screenshot of this message to support@tessarine.example\n"
                   "tessarine-split: Done.\n");
    QVERIFY(QFile::exists(m_out->filePath("good.htm")));
}

void TestCli::checksExitTwo_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("withImage");
    QTest::newRow("no images") << QStringList{"--rows", "x"} << "No files added." << false;
    QTest::newRow("missing folder") << QStringList{"--out", "/nonexistent/folder", "--rows", "x"}
                                    << "Folder does not exist. Please select another folder." << true;
    QTest::newRow("rows") << QStringList{"--rows", "x4", "--cols", "0"}
                          << "You must enter a valid row number." << true;
    QTest::newRow("columns") << QStringList{"--cols", "-1"} << "You must enter a valid column number."
                             << true;
    QTest::newRow("quality text") << QStringList{"--format", "jpg", "--quality", "abc"}
                                  << "You must input numeric value." << true;
    QTest::newRow("empty list before quality")
        << QStringList{"--format", "jpg", "--quality", "abc"} << "No files added." << false;
    QTest::newRow("quality range") << QStringList{"--format", "JPG", "--quality", "300"}
                                   << "Quality must be between 0 to 255" << true;
    QTest::newRow("unknown option") << QStringList{"--colour"} << "unknown option '--colour'" << true;
    QTest::newRow("bad format") << QStringList{"--format", "png"} << "--format must be bmp or jpg, not 'png'"
                                << true;
    QTest::newRow("missing value") << QStringList{"--out", QDir::tempPath(), "--rows"} << "--rows needs a value" << false;
}

void TestCli::checksExitTwo()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QFETCH(bool, withImage);
    if (!arguments.contains("--out"))
        arguments << "--out" << m_out->path();
    if (withImage)
        arguments << image("a.png");
    const Result result = run(arguments);
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.startsWith("tessarine-split: " + message + "\n"), qPrintable(result.err));
    QVERIFY(outputFiles().isEmpty());
}

void TestCli::helpAndVersion()
{
    const Result help = run({"--help"});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.startsWith("Usage: tessarine-split"));
    const Result version = run({"--version"});
    QCOMPARE(version.exitCode, 0);
    QVERIFY(version.out.startsWith("tessarine-split 1."));
}

void TestCli::relativeOutputFolder()
{
    // The pages name their tiles by full path, so a relative --out (and the
    // default, the current folder) is made absolute.
    QVERIFY(QDir(m_out->path()).mkdir("tiles"));
    const QString picture = image("rel.png");
    QCOMPARE(run({"--rows", "1", "--cols", "1", "--out", "tiles", picture}, m_out->path()).exitCode, 0);
    QFile page(m_out->filePath("tiles/rel.htm"));
    QVERIFY(page.open(QIODevice::ReadOnly));
    QVERIFY(page.readAll().contains("src='" + m_out->filePath("tiles/rel_0001.bmp").toUtf8() + "'"));
    QCOMPARE(run({"--rows", "1", "--cols", "1", picture}, m_out->path()).exitCode, 0);
    QVERIFY(QFile::exists(m_out->filePath("rel.htm")));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
