// The "Start Splitting" run through a recording host: checks, messages,
// reports with their step numbers, progress, files and pages.

#include "tests/support/fixtures.h"
#include "tests/support/recordinghost.h"
#include "tests/support/referencewriters.h"

#include "engine/split/htmlpage.h"
#include "engine/split/tilenaming.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tessarine;

// Drives the "Start Splitting" run through a RecordingHost, which holds what the run reads
// (images, folder, rows, columns, bmp, quality) and logs what it does: messages, numbered reports,
// progress, busy and yield entries. Each test writes fixture pictures into m_in, sets host fields,
// calls runSplit, then compares the host's log with the files and pages left in m_out. QTest calls
// init before every test, so each starts with empty folders and a blank host. The onYield hook
// lets a test change the host while the run is going, to check what the run rereads at each step.
class TestSplitRun : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void checks_data();
    void checks();
    void twoImagesBmp();
    void progressAndOrder();
    void rowsAppendedDuringRun();
    void fractionalCounts();
    void missingAndUndecodableImagesAreSkipped();
    void pictureTooSmallForGrid();
    void badQualityReportsEveryTile();
    void jpegTiles();
    void folderEndingInSeparator();
    void gridCountOverflow_data();
    void gridCountOverflow();
    void baseNameOfEveryPath();
    void missingOutputFolderAfterChecks();
    void longNamesReplacedOnRerun();
    void folderChangedDuringPicture();
    void sameBaseNameIsReported_data();
    void sameBaseNameIsReported();

private:
    // Writes fixtures::pattern at the given size into the input folder; a failed write aborts the
    // whole test program, because later checks would only fail for an unrelated reason.
    QString makeImage(const QString &name, int width = 30, int height = 20,
                      const char *format = nullptr);
    QStringList outputFiles() const
    {
        return QDir(m_out->path()).entryList(QDir::Files, QDir::Name);
    }
    // Reads the page written for a base name; a missing page reads as empty, so a comparison
    // against an expected page fails rather than crashing.
    QByteArray page(const QString &base) const
    {
        QFile file(m_out->filePath(base + ".htm"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<QTemporaryDir> m_in;
    std::unique_ptr<QTemporaryDir> m_out;
    RecordingHost m_host;
};

void TestSplitRun::init()
{
    m_in = std::make_unique<QTemporaryDir>();
    m_out = std::make_unique<QTemporaryDir>();
    // Resetting the host clears the log and any onYield hook a previous test installed; the folder
    // is then pointed at the fresh output folder.
    m_host = RecordingHost();
    m_host.folder = m_out->path();
}

QString TestSplitRun::makeImage(const QString &name, int width, int height, const char *format)
{
    const QString path = m_in->filePath(name);
    if (!fixtures::save(fixtures::pattern(width, height), path, format))
        qFatal("cannot write the fixture %s", qPrintable(path));
    return path;
}

// The rows also fix the order of the checks: an empty list is reported before a missing folder,
// the folder before the counts, and rows before columns, with only the first failing check shown.
void TestSplitRun::checks_data()
{
    QTest::addColumn<bool>("hasImage");
    QTest::addColumn<bool>("folderExists");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QString>("message");
    const QString noFiles = "No files added.";
    const QString noFolder = "Folder does not exist. Please select another folder.";
    const QString badRows = "You must enter a valid row number.";
    const QString badColumns = "You must enter a valid column number.";
    QTest::newRow("empty list before all") << false << false << ""
                                           << "" << noFiles;
    QTest::newRow("folder before counts") << true << false << "x"
                                          << "x" << noFolder;
    QTest::newRow("empty rows before columns") << true << true << ""
                                               << "" << badRows;
    QTest::newRow("rows 0") << true << true << "0"
                            << "3" << badRows;
    QTest::newRow("rows -1") << true << true << "-1"
                             << "3" << badRows;
    QTest::newRow("rows abc") << true << true << "abc"
                              << "3" << badRows;
    QTest::newRow("rows x4") << true << true << "x4"
                             << "3" << badRows;
    // Counts are rounded before the check: 0.4 and 0.5 both become 0. With 2.5 giving 2 and 3.5
    // giving 4 in fractionalCounts, halves go to the even neighbour.
    QTest::newRow("rows round to 0") << true << true << "0.4"
                                     << "3" << badRows;
    QTest::newRow("rows tie to 0") << true << true << "0.5"
                                   << "3" << badRows;
    QTest::newRow("columns empty") << true << true << "2"
                                   << "" << badColumns;
    QTest::newRow("columns round to 0") << true << true << "2"
                                        << "0.2" << badColumns;
}

void TestSplitRun::checks()
{
    QFETCH(bool, hasImage);
    QFETCH(bool, folderExists);
    QFETCH(QString, rows);
    QFETCH(QString, columns);
    QFETCH(QString, message);
    if (hasImage)
        m_host.images << makeImage("a.png");
    if (!folderExists)
        m_host.folder = m_out->filePath("missing");
    m_host.rows = rows;
    m_host.columns = columns;
    const SplitOutcome outcome = runSplit(m_host);
    QVERIFY(!outcome.checksPassed);
    // A failed check gives exactly one log entry, a message, and no busy, progress or report
    // entries.
    QCOMPARE(m_host.log, QStringList{"message: " + message});
    QVERIFY(outputFiles().isEmpty());
}

void TestSplitRun::twoImagesBmp()
{
    // cat.png and my.dog.png in different folders; "2abc" counts as 2.
    QVERIFY(QDir(m_in->path()).mkdir("b"));
    m_host.images << makeImage("cat.png", 31, 21) << makeImage("b/my.dog.png", 30, 20);
    // Leading digits are taken and the rest ignored. Columns stay at the host's default, which the
    // expected page with 3 columns shows to be 3.
    m_host.rows = "2abc";
    m_host.quality = "abc"; // never read for BMP
    const SplitOutcome outcome = runSplit(m_host);
    QVERIFY(outcome.checksPassed);
    QCOMPARE(outcome.failures, 0);
    QStringList expected;
    // "my.dog.png" yields the base name "my": the name is cut at its first dot.
    for (const char *base : {"cat", "my"}) {
        for (int n = 1; n <= 6; ++n)
            expected << QStringLiteral("%1_%2.bmp").arg(base).arg(PadWithZeros(n, 4));
        expected << QStringLiteral("%1.htm").arg(base);
    }
    expected.sort();
    QCOMPARE(outputFiles(), expected);
    QStringList references;
    for (int n = 1; n <= 6; ++n)
        references << tilePath(m_out->path(), "cat", n, ".bmp");
    QCOMPARE(page("cat"), buildPage(references, 3).toUtf8());
    // Tiles hold the cells of cat.png in reading order.
    const QImage source = fixtures::pattern(31, 21);
    // cat.png is 31 x 21, so with 2 rows and 3 columns each cell is 31/3 = 10 by 21/2 = 10 pixels;
    // the remaining column and row of pixels are left out of every tile.
    for (int n = 0; n < 6; ++n) {
        const QImage tile(m_out->filePath(QStringLiteral("cat_000%1.bmp").arg(n + 1)));
        QCOMPARE(tile.convertToFormat(QImage::Format_RGB888),
                 source.copy((n % 3) * 10, (n / 3) * 10, 10, 10));
    }
}

void TestSplitRun::progressAndOrder()
{
    for (const char *name : {"a.png", "b.png", "c.png", "d.png"})
        m_host.images << makeImage(name);
    m_host.logYields = true;
    runSplit(m_host);
    QStringList expected{"busy 1"};
    // The percentage is the picture's position over the list size: the third of four gives 3 * 100
    // / 4 = 75.
    const int percent[] = {25, 50, 75, 100};
    for (int i = 0; i < 4; ++i)
        expected
            << QStringLiteral("progress %1: Processing: %2.png").arg(percent[i]).arg(QChar('a' + i))
            << "yield"
            << "busy 1"
            << "yield" // after the first of the two rows of tiles
            << "yield"; // before the page is written
    // After the last picture the busy state is cleared, the progress bar reset to 0 with its
    // caption, and "Done." shown.
    expected << "busy 0"
             << "progress 0: Progress Bar"
             << "message: Done.";
    QCOMPARE(m_host.log, expected);
}

// The list grows from four to eight pictures at the first yield. The run still stops after the
// original four, and e.png is never cut, but the percentage is worked out against the current
// size.
void TestSplitRun::rowsAppendedDuringRun()
{
    for (const char *name : {"a.png", "b.png", "c.png", "d.png"})
        m_host.images << makeImage(name);
    const QString extra = makeImage("e.png");
    bool appended = false;
    m_host.onYield = [&](int) {
        if (!appended) {
            appended = true;
            m_host.images << extra << extra << extra << extra;
        }
    };
    runSplit(m_host);
    QStringList progress = m_host.only("progress");
    // Four picture entries and the final "progress 0" reset.
    QCOMPARE(progress.size(), 5);
    QCOMPARE(progress[0], "progress 25: Processing: a.png");
    QCOMPARE(progress[1], "progress 25: Processing: b.png");
    // c.png is the third of eight: 3 * 100 / 8 = 37.5, truncated to 37; b.png gives 2 * 100 / 8 =
    // 25, the same as a.png's 1 * 100 / 4.
    QCOMPARE(progress[2], "progress 37: Processing: c.png");
    QCOMPARE(progress[3], "progress 50: Processing: d.png");
    QVERIFY(!QFile::exists(m_out->filePath("e.htm")));
}

void TestSplitRun::fractionalCounts()
{
    // 2.5 rows and 3.5 columns: 2 x 4 everywhere (grid, tile count, table).
    m_host.images << makeImage("f.png", 40, 20);
    m_host.rows = "2.5";
    m_host.columns = "3.5";
    const SplitOutcome outcome = runSplit(m_host);
    QCOMPARE(outcome.failures, 0);
    // 2.5 rounds to 2 rows and 3.5 to 4 columns; 40 / 4 = 10 and 20 / 2 = 10, so eight 10 x 10
    // tiles and one page.
    QCOMPARE(outputFiles().size(), 8 + 1);
    QStringList references;
    for (int n = 1; n <= 8; ++n)
        references << tilePath(m_out->path(), "f", n, ".bmp");
    QCOMPARE(page("f"), buildPage(references, 4).toUtf8());
    QCOMPARE(QImage(m_out->filePath("f_0008.bmp")).size(), QSize(10, 10));
}

void TestSplitRun::missingAndUndecodableImagesAreSkipped()
{
    const QString first = makeImage("first.png");
    QFile junk(m_in->filePath("junk.png"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("no picture here");
    junk.close();
    m_host.images << first << m_in->filePath("gone.png") << junk.fileName()
                  << makeImage("last.png");
    const SplitOutcome outcome = runSplit(m_host);
    // A missing file and an undecodable one both count as failures under step 128, each with its
    // own reason; the run moves on to the next picture.
    QCOMPARE(outcome.failures, 2);
    const QStringList reports = m_host.only("report");
    QCOMPARE(reports.size(), 2);
    QVERIFY(reports[0].startsWith("report 128: File not found: "));
    QVERIFY(reports[1].startsWith("report 128: Invalid picture: "));
    // No tiles or page under the failed images' names, the others complete.
    for (const QString &name : outputFiles())
        QVERIFY2(name.startsWith("first") || name.startsWith("last"), qPrintable(name));
    // first and last are each cut into 2 x 3 = 6 tiles plus a page: 14 files.
    QCOMPARE(outputFiles().size(), 14);
    QCOMPARE(m_host.log.last(), "message: Done.");
}

void TestSplitRun::pictureTooSmallForGrid()
{
    // 5 pixels cannot give 10 columns, as each would be 0 wide, so thin.png fails; wide.png gives
    // 10 tiles of 4 x 40 and a page, 11 files.
    m_host.images << makeImage("thin.png", 5, 40) << makeImage("wide.png", 40, 40);
    m_host.rows = "1";
    m_host.columns = "10";
    const SplitOutcome outcome = runSplit(m_host);
    QCOMPARE(outcome.failures, 1);
    const QStringList reports = m_host.only("report");
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports[0].startsWith("report 128: ")
                 && reports[0].contains("The picture is too small"),
             qPrintable(reports[0]));
    QVERIFY(!QFile::exists(m_out->filePath("thin.htm")));
    QCOMPARE(outputFiles().filter("wide").size(), 11);
}

void TestSplitRun::badQualityReportsEveryTile()
{
    m_host.images << makeImage("q.png");
    m_host.bmp = false;
    m_host.rows = "1";
    m_host.columns = "2";
    // A quality that is not a number is a type mismatch, 300 is out of range; the quality is read
    // for each JPEG tile, so each of the two tiles reports under step 148.
    for (const QString &quality : {QStringLiteral("abc"), QStringLiteral("300")}) {
        m_host.log.clear();
        m_host.quality = quality;
        const SplitOutcome outcome = runSplit(m_host);
        QCOMPARE(outcome.failures, 2);
        const QString description = quality == "abc" ? "Type mismatch" : "Overflow";
        QCOMPARE(m_host.only("report"),
                 QStringList({"report 148: " + description, "report 148: " + description}));
        // No tile is saved, yet the page is still written and names the tiles it expected.
        QCOMPARE(outputFiles(), QStringList{"q.htm"}); // the page still refers to the tiles
        QVERIFY(page("q").contains(tilePath(m_out->path(), "q", 2, ".jpg").toUtf8()));
    }
}

void TestSplitRun::jpegTiles()
{
    m_host.images << makeImage("j.bmp", 60, 40, "bmp");
    m_host.bmp = false;
    // A fractional quality is accepted without a report.
    m_host.quality = "80.6";
    QCOMPARE(runSplit(m_host).failures, 0);
    QCOMPARE(outputFiles().filter(".jpg").size(), 6);
    const QImage tile(m_out->filePath("j_0006.jpg"));
    QCOMPARE(tile.size(), QSize(20, 20));
    // The last tile is also the last cell of the last row, so its image tag is followed directly
    // by the end of the table.
    QVERIFY(page("j").contains("j_0006.jpg'/></td></table>"));
}

void TestSplitRun::folderEndingInSeparator()
{
    m_host.images << makeImage("s.png");
    // The folder is joined to the tile name as typed, so a trailing separator gives a doubled
    // slash in the page's source paths.
    m_host.folder = m_out->path() + "/";
    m_host.rows = "1";
    m_host.columns = "1";
    QCOMPARE(runSplit(m_host).failures, 0);
    QVERIFY(page("s").contains(("src='" + m_out->path() + "//s_0001.bmp'").toUtf8()));
}

void TestSplitRun::gridCountOverflow_data()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QStringList>("reports");
    // 40000 rows and 32767.5 columns (rounding to 32768) both overflow once for the whole run
    // under their own step, while a 200 x 200 grid passes each count alone and overflows on the
    // tile count, under step 138, once for each picture.
    QTest::newRow("rows") << "40000"
                          << "3" << QStringList{"report 112: Overflow"};
    QTest::newRow("columns") << "2"
                             << "32767.5" << QStringList{"report 114: Overflow"};
    // 200 x 200 tiles: the last tile index does not fit; one report per image.
    QTest::newRow("product") << "200"
                             << "200"
                             << QStringList{"report 138: Overflow", "report 138: Overflow"};
}

void TestSplitRun::gridCountOverflow()
{
    QFETCH(QString, rows);
    QFETCH(QString, columns);
    QFETCH(QStringList, reports);
    m_host.images << makeImage("o.png", 200, 200) << makeImage("p.png", 200, 200);
    m_host.rows = rows;
    m_host.columns = columns;
    const SplitOutcome outcome = runSplit(m_host);
    // Overflow comes after the checks: checksPassed stays true, and every case still logs a
    // progress entry per picture plus the final reset, and ends with "Done.".
    QVERIFY(outcome.checksPassed);
    QCOMPARE(m_host.only("report"), reports);
    QVERIFY(outputFiles().isEmpty());
    QCOMPARE(m_host.only("progress").size(), 3);
    QCOMPARE(m_host.log.last(), "message: Done.");
}

void TestSplitRun::baseNameOfEveryPath()
{
    // A path without any separator has its own base name, never the
    // previous image's.
    const QString first = makeImage("first.png");
    makeImage("second.png");
    // The working directory is changed so the relative "second.png" can be opened, then restored
    // so later tests see the same directory.
    const QString saved = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_in->path()));
    m_host.images << first << "second.png";
    m_host.rows = "1";
    m_host.columns = "1";
    runSplit(m_host);
    QDir::setCurrent(saved);
    QCOMPARE(outputFiles(),
             QStringList({"first.htm", "first_0001.bmp", "second.htm", "second_0001.bmp"}));
    // The relative path is shown in progress as it was listed.
    QCOMPARE(m_host.only("progress")[1], "progress 100: Processing: second.png");
}

void TestSplitRun::missingOutputFolderAfterChecks()
{
    m_host.images << makeImage("v.png");
    m_host.rows = "1";
    m_host.columns = "2";
    bool removed = false;
    // At the first yield the folder moves to a path that does not exist, after the checks have
    // passed, so the run fails only where it writes.
    m_host.onYield = [&](int) {
        if (!removed) {
            removed = true;
            m_host.folder = m_out->filePath("vanished");
        }
    };
    m_host.bmp = false;
    const SplitOutcome outcome = runSplit(m_host);
    const QStringList reports = m_host.only("report");
    // Each of the two JPEG tiles fails under step 148, then the page fails under step 194: three
    // failures for one picture.
    QCOMPARE(outcome.failures, 3);
    QCOMPARE(reports[0], "report 148: Cannot save the image. GDI+ Error:7");
    QCOMPARE(reports[1], "report 148: Cannot save the image. GDI+ Error:7");
    QVERIFY(reports[2].startsWith("report 194: Path not found: "));
}

void TestSplitRun::longNamesReplacedOnRerun()
{
    // Tile and page names of up to 255 bytes: a second run replaces the
    // files of the first, in both formats.
    const QString base(246, QLatin1Char('n'));
    m_host.images << makeImage(base + ".png");
    m_host.rows = "1";
    m_host.columns = "2";
    // Each format runs twice, so the second run of each has to replace files of the same names
    // without a report.
    for (const bool bmp : {true, true, false, false}) {
        m_host.bmp = bmp;
        m_host.log.clear();
        const SplitOutcome outcome = runSplit(m_host);
        QCOMPARE(m_host.only("report"), QStringList());
        QCOMPARE(outcome.failures, 0);
    }
    // Two BMP tiles, two JPEG tiles and one shared page; 30 / 2 = 15 gives the 15 x 20 JPEG tile.
    QCOMPARE(outputFiles().size(), 5);
    QVERIFY(QImage(m_out->filePath(base + "_0002.jpg")).size() == QSize(15, 20));
}

// The output folder changed (typed, or with "...") while a picture is cut:
// the page names each tile where it was written.
void TestSplitRun::folderChangedDuringPicture()
{
    m_host.images << makeImage("m.png");
    QTemporaryDir other;
    bool changed = false;
    m_host.onYield = [&](int) {
        // The hook waits until the first tile files exist, so the change falls between rows of the
        // same picture.
        if (!changed && !outputFiles().isEmpty()) { // after the first row of tiles
            changed = true;
            m_host.folder = other.path();
        }
    };
    runSplit(m_host);
    QVERIFY(changed);
    QFile file(other.filePath("m.htm"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Every image source in the page is collected; each of the six must exist at the exact path it
    // names, whichever folder that was.
    static const QRegularExpression source(QStringLiteral("src='([^']*)'"));
    QStringList named;
    for (const QRegularExpressionMatch &match : source.globalMatch(text))
        named << match.captured(1);
    QCOMPARE(named.size(), 6);
    for (const QString &tile : std::as_const(named))
        QVERIFY2(QFile::exists(tile), qPrintable(tile));
}

void TestSplitRun::sameBaseNameIsReported_data()
{
    QTest::addColumn<bool>("bmp");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("extension");
    QTest::newRow("bmp") << true << 144 << ".bmp";
    QTest::newRow("jpeg") << false << 148 << ".jpg";
}

// Two cameras' IMG_0001.JPG in one run: the later picture is not cut and is
// reported under the save step of its first tile, naming both files; the
// earlier one's tiles and page stay whole. The same file listed twice is cut
// again as before, and the run goes on to the next picture and to "Done.".
void TestSplitRun::sameBaseNameIsReported()
{
    QFETCH(bool, bmp);
    QFETCH(int, step);
    QFETCH(QString, extension);
    QVERIFY(QDir(m_in->path()).mkdir("a") && QDir(m_in->path()).mkdir("b"));
    const QString first = m_in->filePath("a/IMG_0001.png");
    // The base name stops at the first dot, so "IMG_0001.jpg.png" also gives IMG_0001 and clashes
    // with the first picture.
    const QString second = m_in->filePath("b/IMG_0001.jpg.png");
    QVERIFY(fixtures::save(fixtures::grain(30, 20, 1), first));
    QVERIFY(fixtures::save(fixtures::grain(30, 20, 2), second));
    const QString other = makeImage("other.png");
    m_host.bmp = bmp;
    // first appears twice: a second listing of the same file is cut again without a report, while
    // the different file with the same base name is refused.
    m_host.images << first << second << first << other;
    const SplitOutcome outcome = runSplit(m_host);

    QCOMPARE(outcome.failures, 1);
    QCOMPARE(m_host.only("report"),
             QStringList{QStringLiteral("report %1: Name already used: %2 (its tiles and page "
                                        "IMG_0001.htm would replace those of %3, split earlier "
                                        "in this run); it was not split: rename one of the two "
                                        "files")
                             .arg(step)
                             .arg(second, first)});
    // The clash is only a report: the only message is the final "Done.".
    QCOMPARE(m_host.messages, QStringList{"Done."});
    QStringList cells;
    for (int n = 1; n <= 6; ++n)
        cells << m_out->filePath("IMG_0001_" + PadWithZeros(n, 4) + extension);
    QCOMPARE(page("IMG_0001"), buildPage(cells, 3).toUtf8());
    const QImage firstPicture = fixtures::grain(30, 20, 1);
    // Only BMP tiles are compared pixel for pixel, since JPEG tiles are lossy; matching the first
    // picture shows the second never overwrote them.
    if (bmp) // the tiles are the first picture's cells
        for (int n = 0; n < 6; ++n)
            QCOMPARE(QImage(cells[n]).convertToFormat(QImage::Format_RGB888),
                     firstPicture.copy((n % 3) * 10, (n / 3) * 10, 10, 10));
    QCOMPARE(outputFiles().size(), 14); // IMG_0001 and other: 6 tiles and a page each
}

QTEST_GUILESS_MAIN(TestSplitRun)
#include "tst_splitrun.moc"
