// tessarine-split with folder arguments: the rows it finds (--dry-run), the
// --ext pattern, and a real run over a small tree of pictures.

#include "tests/imagelist/fixturetree.h"
#include "tests/support/programrun.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTest>

#include <cstdio>
#include <sys/stat.h>

// Each slot runs the built tessarine-split as a child process and checks its exit code, standard
// output and standard error; initTestCase runs first and sets the program path that every run
// uses.
class TestCliFolders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dryRunRows_data();
    void dryRunRows();
    void emptyExtension();
    void nullEndedRows();
    void splitsFolderTree();
    void argumentsByTheirBytes();

private:
    using Result = ProgramResult;
    // The working folder matters: relative arguments such as "missing//x.png" and the odd names in
    // argumentsByTheirBytes are read against it.
    Result run(const QStringList &arguments, const QString &workingFolder)
    {
        return runProgram(m_program, arguments, workingFolder);
    }

    // Full path of the program under test, set once in initTestCase.
    QString m_program;
};

void TestCliFolders::initTestCase()
{
    m_program = builtProgram(QStringLiteral("tessarine-split"));
    // The path is printed when the program is missing, and a failure here stops every test of the
    // class.
    QVERIFY2(QFile::exists(m_program), qPrintable(m_program));
}

void TestCliFolders::dryRunRows_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("names"); // rows below the tree, "" for the lone file
    // The first and last empty entries stand for the lone file arguments before and after the
    // folder. The list fixes the order: the folder's own files first, then files one folder down,
    // then two down.
    QTest::newRow("every file") << QStringList{}
                                << QStringList{"", ".hiddenro.jpg", "A.JPG", "a.jpg", "b.jpg", "ctrl\x02.jpg",
                                               "link.jpg", "noext", "notes.txt", "x~y.jpg",
                                               "sub/c.jpg", "Zeta/f.jpg", "sub/deeper/d.jpg",
                                               "sub/toZeta/f.jpg", ""};
    // "A.JPG" and the lower-case ".jpg" names are both kept while "noext" and "notes.txt" go, so
    // the pattern matches the extension in either case.
    QTest::newRow("--ext JPG") << QStringList{"--ext", "JPG"}
                               << QStringList{"", ".hiddenro.jpg", "A.JPG", "a.jpg", "b.jpg", "ctrl\x02.jpg",
                                              "link.jpg", "x~y.jpg", "sub/c.jpg", "Zeta/f.jpg",
                                              "sub/deeper/d.jpg", "sub/toZeta/f.jpg", ""};
    // The two lone file arguments are still listed though neither ends in txt: --ext filters only
    // what is found inside folders.
    QTest::newRow("--ext=txt") << QStringList{"--ext=txt"} << QStringList{"", "notes.txt", ""};
    // "*" gives exactly the rows of no --ext, "noext" included.
    QTest::newRow("--ext *") << QStringList{"--ext", "*"}
                             << QStringList{"", ".hiddenro.jpg", "A.JPG", "a.jpg", "b.jpg", "ctrl\x02.jpg",
                                            "link.jpg", "noext", "notes.txt", "x~y.jpg",
                                            "sub/c.jpg", "Zeta/f.jpg", "sub/deeper/d.jpg",
                                            "sub/toZeta/f.jpg", ""};
    // The leading dot is not dropped, so ".jpg" matches nothing in the tree and only the two lone
    // arguments remain.
    QTest::newRow("--ext .jpg") << QStringList{"--ext", ".jpg"} << QStringList{"", ""};
}

// The lone file arguments stay as typed (missing, "~" and hidden alike); the
// folder, given with a final separator, gives single-separator rows; nothing
// is written.
void TestCliFolders::dryRunRows()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, names);
    fixture::Sandbox dir;
    bool ok = false;
    const QString root = dir.path() + QStringLiteral("/R");
    fixture::makeStandardTree(root, &ok);
    QVERIFY(ok);
    const QString work = dir.path() + QStringLiteral("/work");
    QVERIFY(fixture::makeDir(work));

    const QString before = QStringLiteral("missing//x.png");
    const QString after = root + QStringLiteral("/~temp.jpg");
    // The folder is passed with a trailing "/" between two lone file arguments; the expected rows
    // are root + "/" + name with one separator, while "missing//x.png" keeps its double slash
    // because lone file arguments are printed as typed.
    const Result result = run(QStringList{"--dry-run"} + options + QStringList{before, root + "/", after}, work);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QString());
    QStringList expected;
    // The first empty name maps to the argument before the folder and every later one to the one
    // after; for "--ext .jpg" the names {"", ""} give before, then after.
    for (const QString &name : std::as_const(names))
        expected.append(name.isEmpty() ? (expected.isEmpty() ? before : after) : root + "/" + name);
    QCOMPARE(result.out, expected.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    // The program ran inside work, so an empty work folder, hidden entries included, shows that
    // --dry-run wrote nothing.
    QCOMPARE(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// --null ends each row with a NUL byte, so a name holding a newline stays
// one row; without it the name spans two lines.
void TestCliFolders::nullEndedRows()
{
    fixture::Sandbox dir;
    // r already ends with "/", and the expected rows join it straight to the file names, so the
    // program must not add a second separator.
    const QString r = dir.path() + QStringLiteral("/R/");
    QVERIFY(fixture::makeDir(r) && fixture::makeFile(r + QStringLiteral("b.jpg"))
            && fixture::makeFile(r + QStringLiteral("new\nline.jpg")));
    const QString expected = r + "b.jpg" + QChar(0) + r + "new\nline.jpg" + QChar(0);
    QCOMPARE(run({"--dry-run", "--null", r}, dir.path()).out, expected);
    // Option order does not matter, and "--" ends the options so r is read as a path.
    QCOMPARE(run({"--null", "--dry-run", "--", r}, dir.path()).out, expected);
    // Without --null the newline inside the name breaks it over two output lines, so a reader
    // splitting on newlines would see three rows for two files.
    QCOMPARE(run({"--dry-run", r}, dir.path()).out, r + "b.jpg\n" + r + "new\nline.jpg\n");
    QVERIFY(run({"--help"}, dir.path()).out.contains(QLatin1String("--null")));
}

void TestCliFolders::emptyExtension()
{
    fixture::Sandbox dir;
    // The three forms are an empty separate value, "--ext=" with nothing after it, and --ext as
    // the last argument; in the first, "x" must not be taken as the value.
    for (const QStringList &arguments : {QStringList{"--ext", "", "x"}, QStringList{"--ext=", "x"}, QStringList{"x", "--ext"}}) {
        const Result result = run(arguments, dir.path());
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.startsWith("tessarine-split: --ext needs a value\n"), qPrintable(result.err));
    }
}

// Without --dry-run the found pictures are split, tiles and pages written.
void TestCliFolders::splitsFolderTree()
{
    fixture::Sandbox dir;
    const QString root = dir.path() + QStringLiteral("/pics");
    const QString out = dir.path() + QStringLiteral("/out");
    QVERIFY(fixture::makeDir(root) && fixture::makeDir(root + QStringLiteral("/more")) && fixture::makeDir(out));
    // With --rows 1 --cols 2 this 20 by 10 picture gives two 10 by 10 tiles, numbered _0001 and
    // _0002.
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QVERIFY(picture.save(root + QStringLiteral("/one.png")));
    QVERIFY(picture.save(root + QStringLiteral("/more/two.png")));
    // readme.txt is not matched by --ext png, so no output is expected for it.
    QVERIFY(fixture::makeFile(root + QStringLiteral("/readme.txt")));

    const Result result = run({"--rows", "1", "--cols", "2", "--out", out, "--ext", "png", root}, dir.path());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QStringLiteral("tessarine-split: Done.\n"));
    // Tiles from one.png and more/two.png land side by side in out, named by base name only; the
    // subfolder is not rebuilt there.
    QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name),
             QStringList({"one.htm", "one_0001.bmp", "one_0002.bmp", "two.htm", "two_0001.bmp",
                          "two_0002.bmp"}));
}

// Names that are not valid UTF-8 are taken by their bytes: a folder so named
// is walked, a file so named is split, --dry-run gives the bytes back, and the
// names written show U+FFFD where the odd bytes were.
void TestCliFolders::argumentsByTheirBytes()
{
    fixture::Sandbox dir;
    // The sandbox path as bytes, so the odd names can be built and created with mkdir and fopen,
    // which take byte paths.
    const QByteArray base = QFile::encodeName(dir.path());
    QVERIFY(::mkdir((base + "/caf\xE9").constData(), 0755) == 0);
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    // The PNG is encoded into memory once and written with fwrite, because the file names exist
    // only as raw bytes.
    QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
    for (const QByteArray &name : {QByteArray("/caf\xE9/one.png"), QByteArray("/pic\xFF.png")}) {
        std::FILE *file = std::fopen((base + name).constData(), "wb");
        QVERIFY(file);
        QCOMPARE(std::fwrite(png.constData(), 1, size_t(png.size()), file), size_t(png.size()));
        std::fclose(file);
    }
    const QString out = dir.path() + QStringLiteral("/out");
    QVERIFY(fixture::makeDir(out));

    // QProcess passes arguments as text; the shell passes printf's bytes on.
    const auto runWithOddNames = [&](const QStringList &options) {
        QProcess process;
        process.setWorkingDirectory(dir.path());
        // In the sh script $0 is the program and "$@" the options; the two last arguments are
        // printed by printf from octal escapes, so the program gets the raw bytes as relative
        // paths read in dir.
        process.start(QStringLiteral("/bin/sh"),
                      QStringList{"-c", R"sh(exec "$0" "$@" "$(printf 'caf\351')" "$(printf 'pic\377.png')")sh",
                                  m_program}
                          + options);
        // qFatal ends the whole test run instead of going on with a half-read output.
        if (!process.waitForFinished(60000))
            qFatal("tessarine-split did not finish");
        // Standard output is kept as a QByteArray so the odd bytes are compared unchanged.
        return std::pair{process.exitCode(), process.readAllStandardOutput()};
    };
    const auto [listed, rows] = runWithOddNames({"--dry-run", "--null"});
    QCOMPARE(listed, 0);
    // sizeof counts the literal's own closing NUL, hence the minus one; the two embedded NULs end
    // the folder's row and the lone file's row.
    static const char expected[] = "caf\xE9/one.png\0pic\xFF.png\0";
    QCOMPARE(rows, QByteArray(expected, sizeof expected - 1));

    QCOMPARE(runWithOddNames({"--rows", "1", "--cols", "2", "--out", out}).first, 0);
    // Only the file name holds the odd byte; one.png's odd byte is in its folder, so its outputs
    // keep a plain name.
    const QString odd = QStringLiteral("pic") + QChar(QChar::ReplacementCharacter);
    QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name),
             QStringList({"one.htm", "one_0001.bmp", "one_0002.bmp", odd + ".htm", odd + "_0001.bmp",
                          odd + "_0002.bmp"}));
}

QTEST_GUILESS_MAIN(TestCliFolders)
#include "tst_cli_folders.moc"
