// Broken, hostile and huge pictures and names, through the split run and
// through tessarine-split: nothing crashes or hangs, every bad picture is
// reported once with its name and the reason, the run goes on with the next
// image and ends with "Done.", and no tile or page is left half written. A
// damaged picture that still decodes is cut as decoded and reported after its
// page; one that does not is reported and skipped.

#include "tests/hostile/hostilefiles.h"
#include "tests/hostile/outputcheck.h"
#include "tests/support/fixtures.h"
#include "tests/support/recordinghost.h"

#include "core/paths.h"
#include "engine/split/htmlpage.h"
#include "engine/split/splitrun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessarine;
using fixtures::writeFile;

namespace {

// What a hostile picture may do to the run.
enum Outcome {
    Skipped,  // one report naming the file; no tile, no page
    Split,    // cut like any picture: every tile and the page, no report
    Damaged,  // cut as decoded (every tile and the page), then one report naming the file
    Reported, // Skipped or Damaged: never split without a word
    AnyOf,    // bits flipped: any of the three (a changed colour is a colour all the same)
};

// How a picture came through the run, from its files and reports.
Outcome observed(int tiles, int cells, bool page, const QStringList &reports)
{
    if (tiles == 0 && !page && reports.size() == 1)
        return Skipped;
    if (tiles == cells && page && reports.isEmpty())
        return Split;
    if (tiles == cells && page && reports.size() == 1
        && reports.first().startsWith(QLatin1String("Damaged picture: ")))
        return Damaged;
    return AnyOf; // none of them: wrong whatever was expected
}

bool matches(Outcome seen, Outcome expected)
{
    if (seen == AnyOf)
        return false;
    switch (expected) {
    case Reported:
        return seen == Skipped || seen == Damaged;
    case AnyOf:
        return true;
    default:
        return seen == expected;
    }
}

const char *outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Skipped:
        return "skipped";
    case Split:
        return "split";
    case Damaged:
        return "damaged";
    default:
        return "WRONG";
    }
}

const QSize kGoodSize(30, 20);

QString baseNameOf(const QString &fileName)
{
    return fileName.section(QLatin1Char('.'), 0, 0);
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct HostileCase
{
    QByteArray tag;
    QString fileName;
    QByteArray bytes;
    QString rows;
    QString columns;
    Outcome outcome;
};

QList<HostileCase> hostileCases()
{
    QList<HostileCase> cases;
    const QImage picture = fixtures::mixedPattern(60, 40);
    // A file cut short: what each format's data lets the run tell. A PNG's
    // chunks are checked by libpng, which refuses one that ends early; a JPEG,
    // GIF or BMP decodes as far as its data goes. One byte short, a PNG loses
    // part of its end chunk's checksum and a GIF its end marker, both after
    // the last pixel: those pictures are whole.
    struct Format
    {
        const char *name;
        Outcome cutAfter40;
        Outcome cutInHalf;
        Outcome oneByteShort;
    };
    const Format formats[] = {
        {"jpg", Reported, Damaged, Damaged},
        {"png", Skipped, Skipped, Split},
        {"gif", Reported, Damaged, Split},
        {"bmp", Skipped, Damaged, Damaged},
    };
    for (const Format &format : formats) {
        const QString name = QStringLiteral("picture.") + QLatin1String(format.name);
        const QByteArray valid = hostile::encode(picture, format.name);
        const QByteArray f(format.name);
        cases.append({f + " valid", name, valid, "2", "3", Split});
        cases.append({f + " cut to its signature", name, hostile::truncated(valid, 4), "2", "3",
                      Skipped});
        cases.append({f + " cut after 40 bytes", name, hostile::truncated(valid, 40), "2", "3",
                      format.cutAfter40});
        cases.append({f + " cut in half", name, hostile::truncated(valid, valid.size() / 2), "2",
                      "3", format.cutInHalf});
        cases.append({f + " cut one byte short", name, hostile::truncated(valid, valid.size() - 1),
                      "2", "3", format.oneByteShort});
        for (quint32 seed = 1; seed <= 4; ++seed) {
            cases.append({f + " 6 bits flipped, seed " + QByteArray::number(seed), name,
                          hostile::bitFlipped(valid, seed, 6, 2), "2", "3", AnyOf});
        }
        cases.append({f + " 300 bits flipped", name, hostile::bitFlipped(valid, 99, 300, 2), "2",
                      "3", AnyOf});
    }
    cases.append({"zero-byte file", QStringLiteral("empty.jpg"), QByteArray(), "2", "3", Skipped});
    cases.append({"text file named .jpg", QStringLiteral("notes.jpg"),
                  QByteArray("Shopping list:\n- milk\n- bread\n"), "2", "3", Skipped});
    cases.append({"text file named .png", QStringLiteral("notes.png"),
                  QByteArray("<html>not a picture</html>\n"), "2", "3", Skipped});
    cases.append({"png claims 100000 x 100000", QStringLiteral("bomb.png"),
                  hostile::pngBomb(100000, 100000), "2", "3", Skipped});
    cases.append({"bmp claims 100000 x 100000", QStringLiteral("bomb.bmp"),
                  hostile::bmpBomb(100000, 100000), "2", "3", Skipped});
    cases.append({"bmp claims 100000 x -100000 (top-down)", QStringLiteral("bomb.bmp"),
                  hostile::bmpBomb(100000, -100000), "2", "3", Skipped});
    cases.append({"jpeg claims 65535 x 65535", QStringLiteral("bomb.jpg"),
                  hostile::jpegBomb(65535, 65535), "2", "3", Skipped});
    cases.append({"jpeg claims 65500 x 65500", QStringLiteral("bomb.jpg"),
                  hostile::jpegBomb(65500, 65500), "2", "3", Skipped});
    cases.append({"gif claims 65535 x 65535", QStringLiteral("bomb.gif"),
                  hostile::gifBomb(65535, 65535), "2", "3", Skipped});
    cases.append({"png claims 0 x 0", QStringLiteral("nothing.png"), hostile::pngBomb(0, 0), "2",
                  "3", Skipped});
    cases.append({"1 x 1 picture cut 3 x 3", QStringLiteral("dot.png"),
                  hostile::encode(fixtures::mixedPattern(1, 1), "png"), "3", "3", Skipped});
    cases.append({"5 pixels wide, 8 columns", QStringLiteral("narrow.bmp"),
                  hostile::encode(fixtures::mixedPattern(5, 40), "bmp"), "2", "8", Skipped});
    cases.append({"1 pixel high, 2 rows", QStringLiteral("flat.jpg"),
                  hostile::encode(fixtures::mixedPattern(40, 1), "jpg"), "2", "3", Skipped});
    return cases;
}

} // namespace

class TestHostileInput : public QObject
{
    Q_OBJECT

private slots:
    void brokenPictures_data();
    void brokenPictures();
    void manyDamagedPictures_data();
    void manyDamagedPictures();
    void missingFileAndFolderInTheList();
    void hostileNames_data();
    void hostileNames();
    void nameThatIsNotUtf8();
    void commandLineOverEveryCase();
    void commandLineOnATerminal();
};

void TestHostileInput::brokenPictures_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<int>("outcome");
    for (const HostileCase &c : hostileCases())
        QTest::newRow(c.tag.constData()) << c.fileName << c.bytes << c.rows << c.columns
                                         << int(c.outcome);
}

// The hostile picture first, a good one after it: the run must reach the good
// one and end with "Done.".
void TestHostileInput::brokenPictures()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, rows);
    QFETCH(QString, columns);
    QFETCH(int, outcome);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString in = temp.filePath(QStringLiteral("in"));
    const QString out = temp.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(in) && QDir().mkpath(out));
    const QString hostilePath = in + QLatin1Char('/') + fileName;
    QVERIFY(writeFile(hostilePath, bytes));
    QVERIFY(writeFile(
        in + QStringLiteral("/next.png"),
        hostile::encode(fixtures::mixedPattern(kGoodSize.width(), kGoodSize.height()), "png")));

    RecordingHost host;
    host.images = {hostilePath, in + QStringLiteral("/next.png")};
    host.rows = rows;
    host.columns = columns;
    host.folder = out;
    runSplit(host);

    QCOMPARE(host.messages, QStringList{QStringLiteral("Done.")});
    const QString base = baseNameOf(fileName);
    const int cells = rows.toInt() * columns.toInt();
    const int tiles = int(tilesOf(out, base).size());
    const bool page = QFile::exists(out + QLatin1Char('/') + base + QStringLiteral(".htm"));
    QStringList descriptions;
    for (const QString &report : std::as_const(host.reports))
        descriptions << RecordingHost::descriptionOf(report);
    const Outcome seen = observed(tiles, cells, page, descriptions);
    qInfo("%-40s %s%s", QTest::currentDataTag(), outcomeName(seen),
          descriptions.isEmpty() ? "" : qPrintable(QStringLiteral(", step %1: %2")
                                                       .arg(RecordingHost::stepOf(host.reports.first()))
                                                       .arg(descriptions.first())));
    QVERIFY2(matches(seen, Outcome(outcome)),
             qPrintable(QStringLiteral("%1 tiles, page %2, reports:\n%3")
                            .arg(tiles)
                            .arg(page)
                            .arg(host.reports.join(QLatin1String("\n")))));
    if (!host.reports.isEmpty()) {
        const QString report = host.reports.first();
        QVERIFY2(descriptions.first().contains(fileName), qPrintable(report));
        QCOMPARE(RecordingHost::stepOf(report), 128);
    }

    // The good picture after it came out whole.
    QCOMPARE(tilesOf(out, QStringLiteral("next")).size(), cells);
    QVERIFY(QFile::exists(out + QStringLiteral("/next.htm")));
    FolderCheck check;
    check.cellSizes.insert(QStringLiteral("next"),
                           QSize(kGoodSize.width() / columns.toInt(),
                                 kGoodSize.height() / rows.toInt()));
    const QStringList problems = checkOutputFolder(out, check);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void TestHostileInput::manyDamagedPictures_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("jpg") << QByteArray("jpg");
    QTest::newRow("png") << QByteArray("png");
    QTest::newRow("gif") << QByteArray("gif");
    QTest::newRow("bmp") << QByteArray("bmp");
}

// Many pictures damaged at random places, all in one run: each is cut whole
// with no report, cut as decoded and reported once at step 128, or reported
// once and skipped; never cut in part, and a file cut short never goes
// without a report. (A JPEG is cut as it is decoded, so damage far into the
// file is met after the first rows of tiles.)
void TestHostileInput::manyDamagedPictures()
{
    QFETCH(QByteArray, format);
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString out = temp.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    const QByteArray valid = hostile::encode(fixtures::mixedPattern(90, 64), format.constData());
    RecordingHost host;
    host.folder = out;
    constexpr int kPictures = 120;
    QSet<QString> cutShort;
    for (int n = 1; n <= kPictures; ++n) {
        // Damage in the last half for most, so decoding gets some way first.
        const qsizetype skip = n % 3 == 0 ? 2 : valid.size() / 2;
        QByteArray bytes = hostile::bitFlipped(valid, quint32(n), 1 + n % 12, skip);
        const QString path = temp.filePath(QStringLiteral("d%1.").arg(n, 3, 10, QLatin1Char('0'))
                                           + QLatin1String(format));
        if (n % 5 == 0) {
            bytes = hostile::truncated(bytes, valid.size() * (n % 9 + 1) / 10);
            cutShort.insert(path);
        }
        QVERIFY(writeFile(path, bytes));
        host.images << path;
    }
    runSplit(host);

    QCOMPARE(host.messages, QStringList{QStringLiteral("Done.")});
    QMap<QString, QStringList> reportsPerFile;
    for (const QString &report : host.reports) {
        QCOMPARE(RecordingHost::stepOf(report), 128);
        const QString description = RecordingHost::descriptionOf(report);
        const auto named = std::find_if(host.images.cbegin(), host.images.cend(),
                                        [&](const QString &path) { return description.contains(path); });
        QVERIFY2(named != host.images.cend(), qPrintable(report));
        reportsPerFile[*named] << description;
    }
    QMap<Outcome, int> tally;
    for (const QString &path : std::as_const(host.images)) {
        const QString base = baseNameOf(FileNameOfPath(path));
        const int tiles = int(tilesOf(out, base).size());
        const bool page = QFile::exists(out + QLatin1Char('/') + base + QStringLiteral(".htm"));
        const QStringList reports = reportsPerFile.value(path);
        const Outcome seen = observed(tiles, 6, page, reports);
        QVERIFY2(matches(seen, cutShort.contains(path) ? Reported : AnyOf),
                 qPrintable(QStringLiteral("%1: %2 tiles, page %3, reports: %4")
                                .arg(base)
                                .arg(tiles)
                                .arg(page)
                                .arg(reports.join(QLatin1String("; ")))));
        ++tally[seen];
    }
    const QStringList problems = checkOutputFolder(out);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    qInfo("%s: of %d damaged pictures %d skipped, %d cut as decoded and reported, %d cut whole",
          format.constData(), kPictures, tally.value(Skipped), tally.value(Damaged),
          tally.value(Split));
}

// A list entry that names nothing, a folder, or a named pipe (which nobody
// writes to: opening it to read would wait forever): reported, skipped, and
// the run goes on.
void TestHostileInput::missingFileAndFolderInTheList()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString out = temp.filePath(QStringLiteral("out"));
    const QString folderJpg = temp.filePath(QStringLiteral("folder.jpg"));
    QVERIFY(QDir().mkpath(out) && QDir().mkpath(folderJpg));
    const QString good = temp.filePath(QStringLiteral("good.bmp"));
    QVERIFY(writeFile(good, hostile::encode(fixtures::mixedPattern(30, 20), "bmp")));
    const QString pipeJpg = temp.filePath(QStringLiteral("pipe.jpg"));
    const QString pipePng = temp.filePath(QStringLiteral("pipe.png"));
    QVERIFY(::mkfifo(QFile::encodeName(pipeJpg).constData(), 0600) == 0);
    QVERIFY(::mkfifo(QFile::encodeName(pipePng).constData(), 0600) == 0);

    // Should the run wait on a pipe after all, a writer that opens and closes
    // each pipe after a while lets it go on, and the test fails instead of
    // hanging.
    std::atomic<bool> finished{false};
    std::atomic<bool> hadToRelease{false};
    std::thread watchdog([&] {
        for (int tenth = 0; tenth < 200 && !finished; ++tenth)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        while (!finished) {
            for (const QString &pipe : {pipeJpg, pipePng}) {
                const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    hadToRelease = true;
                    ::close(fd);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    RecordingHost host;
    host.images = {temp.filePath(QStringLiteral("gone.png")), folderJpg, QString(), pipeJpg,
                   pipePng, good};
    host.folder = out;
    runSplit(host);
    finished = true;
    watchdog.join();

    QVERIFY2(!hadToRelease, "the run waited on a named pipe");
    QCOMPARE(host.messages, QStringList{QStringLiteral("Done.")});
    QCOMPARE(host.steps(), (QList<int>{128, 128, 128, 128, 128}));
    QVERIFY(host.reports[0].contains(QLatin1String("gone.png")));
    QVERIFY(host.reports[1].contains(QLatin1String("folder.jpg")));
    QVERIFY(host.reports[3].contains(QLatin1String("pipe.jpg")));
    QVERIFY(host.reports[4].contains(QLatin1String("pipe.png")));
    QCOMPARE(tilesOf(out, QStringLiteral("good")).size(), 6);
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 7);
}

void TestHostileInput::hostileNames_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("quotes") << QStringLiteral("out") << QStringLiteral("it's a \"quote\".png");
    QTest::newRow("markup") << QStringLiteral("out") << QStringLiteral("<b>&amp;<i> x.png");
    QTest::newRow("spaces") << QStringLiteral("out") << QStringLiteral("  two  spaces .png");
    QTest::newRow("non-ASCII letters") << QStringLiteral("out")
                                       << QStringLiteral("Grüße ñ 日本 \U0001F600.png");
    QTest::newRow("folder with all of them")
        << QStringLiteral("o'ut \"q\" <&> ü é") << QStringLiteral("cat.png");
    QTest::newRow("folder and file with all of them")
        << QStringLiteral("'; <script>&") << QStringLiteral("\"'><img src=x>.png");
}

// Pictures under hostile names are split like any other; the page refers to
// every tile by its real path, and the characters that could end the
// attribute are written as character references.
void TestHostileInput::hostileNames()
{
    QFETCH(QString, folderName);
    QFETCH(QString, fileName);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString out = temp.filePath(folderName);
    QVERIFY(QDir().mkpath(out));
    const QString image = temp.filePath(fileName);
    QVERIFY(writeFile(image, hostile::encode(fixtures::mixedPattern(30, 20), "png")));

    RecordingHost host;
    host.images = {image};
    host.folder = out;
    runSplit(host);

    QVERIFY2(host.reports.isEmpty(), qPrintable(host.reports.join(QLatin1Char('\n'))));
    QCOMPARE(host.messages, QStringList{QStringLiteral("Done.")});
    const QString base = baseNameOf(fileName);
    QStringList expected;
    for (int n = 1; n <= 6; ++n)
        expected << out + QLatin1Char('/') + base + QStringLiteral("_000%1.bmp").arg(n);
    for (const QString &tile : expected)
        QVERIFY2(QFile::exists(tile), qPrintable(tile));

    const QString page = readText(out + QLatin1Char('/') + base + QStringLiteral(".htm"));
    QCOMPARE(pageReferences(page), expected);
    // Inside the attributes nothing is left that could end them or open a tag.
    QString inner = page;
    inner.remove(QLatin1String(Page::Head)).remove(QLatin1String(Page::Tail));
    inner.remove(QLatin1String("<tr>")).remove(QLatin1String("</tr>"));
    inner.remove(QLatin1String("<td><img src='")).remove(QLatin1String("'/></td>"));
    QVERIFY2(!inner.contains(QLatin1Char('<')) && !inner.contains(QLatin1Char('>'))
                 && !inner.contains(QLatin1Char('\'')) && !inner.contains(QLatin1Char('"')),
             qPrintable(inner));

    FolderCheck check;
    check.cellSizes.insert(base, QSize(10, 10));
    const QStringList problems = checkOutputFolder(out, check);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

// A file whose name holds bytes that are not UTF-8 reaches the list (dropped,
// or typed on the command line) with U+FFFD in its name, which names nothing:
// one report, and the run goes on. (Qt's folder listing leaves such names out
// altogether.)
void TestHostileInput::nameThatIsNotUtf8()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString in = temp.filePath(QStringLiteral("in"));
    const QString out = temp.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(in) && QDir().mkpath(out));
    const QByteArray rawName = QFile::encodeName(in) + "/bad\xff\xfe name.png";
    const QByteArray bytes = hostile::encode(fixtures::mixedPattern(30, 20), "png");
    const int fd = ::open(rawName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    // Qt cannot name the file, so it could not remove it with the folder.
    const auto removeRaw = qScopeGuard([&] { ::unlink(rawName.constData()); });
    QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(fd);
    QVERIFY(writeFile(in + QStringLiteral("/good.png"), bytes));

    const QString asListed = QString::fromUtf8(rawName);
    QVERIFY(asListed.contains(QChar(0xfffd)));
    RecordingHost host;
    host.images = {asListed, in + QStringLiteral("/good.png")};
    host.folder = out;
    runSplit(host);

    QCOMPARE(host.messages, QStringList{QStringLiteral("Done.")});
    QCOMPARE(host.steps(), QList<int>{128});
    QVERIFY2(host.reports.first().contains(FileNameOfPath(asListed)),
             qPrintable(host.reports.first()));
    QCOMPARE(tilesOf(out, QStringLiteral("good")).size(), 6);
    const QStringList problems = checkOutputFolder(out);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 7);
}

// Every hostile file of the table in one run of tessarine-split, then a good
// picture, then an argument that is not UTF-8: the program ends normally with
// status 1, names every skipped or damaged file on standard error and splits
// the good one.
void TestHostileInput::commandLineOverEveryCase()
{
    const QString program = qEnvironmentVariable("TESSARINE_BIN_DIR")
        + QStringLiteral("/tessarine-split");
    if (!QFile::exists(program))
        QSKIP("tessarine-split is not built");

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString in = temp.filePath(QStringLiteral("in"));
    const QString out = temp.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(in) && QDir().mkpath(out));

    QStringList images;
    QStringList mustBeNamed;
    int number = 0;
    for (const HostileCase &c : hostileCases()) {
        if (c.rows != QLatin1String("2") || c.columns != QLatin1String("3"))
            continue; // one grid for the whole run
        const QString name = QStringLiteral("case%1 %2").arg(++number, 2, 10, QLatin1Char('0'))
                                 .arg(c.fileName);
        QVERIFY(writeFile(in + QLatin1Char('/') + name, c.bytes));
        images << in + QLatin1Char('/') + name;
        if (c.outcome == Skipped || c.outcome == Damaged || c.outcome == Reported)
            mustBeNamed << name;
    }
    QVERIFY(writeFile(in + QStringLiteral("/it's <&> ü.png"),
                      hostile::encode(fixtures::mixedPattern(30, 20), "png")));
    images << in + QStringLiteral("/it's <&> ü.png");

    // The last argument is built by the shell, so it can hold bytes that are
    // not UTF-8.
    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments({QStringLiteral("-c"),
                          QStringLiteral("exec \"$0\" \"$@\" \"$(printf 'bad\\377name.jpg')\""),
                          program, QStringLiteral("--rows"), QStringLiteral("2"),
                          QStringLiteral("--cols"), QStringLiteral("3"), QStringLiteral("--out"),
                          out});
    process.setArguments(process.arguments() + images);
    process.start();
    QVERIFY(process.waitForStarted());
    QVERIFY2(process.waitForFinished(600000), "tessarine-split did not finish");
    const QString err = QString::fromUtf8(process.readAllStandardError());
    const QString all = QString::fromUtf8(process.readAllStandardOutput()) + err;

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 1, qPrintable(all.right(4000)));
    QVERIFY2(all.contains(QLatin1String("Done.")), qPrintable(all.right(4000)));
    for (const QString &name : mustBeNamed)
        QVERIFY2(err.contains(name), qPrintable(name));
    QVERIFY2(err.contains(QStringLiteral("bad\uFFFDname.jpg")), qPrintable(err.right(2000)));
    QCOMPARE(tilesOf(out, QStringLiteral("it's <&> ü")).size(), 6);
    const QString page = readText(out + QStringLiteral("/it's <&> ü.htm"));
    QCOMPARE(pageReferences(page).first(), out + QStringLiteral("/it's <&> ü_0001.bmp"));
    const QStringList problems = checkOutputFolder(out);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

// On a terminal, the escape sequences a file name may hold are shown as "?"
// in the progress line and the reports, not obeyed by the terminal.
void TestHostileInput::commandLineOnATerminal()
{
    const QString program = qEnvironmentVariable("TESSARINE_BIN_DIR")
        + QStringLiteral("/tessarine-split");
    if (!QFile::exists(program))
        QSKIP("tessarine-split is not built");
    if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
        QSKIP("no script(1) to give the program a terminal");
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString out = temp.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    const QString evil = temp.filePath(QStringLiteral("evil\x1b]0;pwned\x07.png"));
    QVERIFY(writeFile(evil, hostile::encode(fixtures::mixedPattern(30, 20), "png")));

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SPLIT"), program);
    environment.insert(QStringLiteral("OUT"), out);
    environment.insert(QStringLiteral("IN"), temp.path());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("script"),
                  {QStringLiteral("-qec"),
                   QStringLiteral("\"$SPLIT\" --out \"$OUT\" \"$IN\"/evil* "
                                  "\"$IN/gone$(printf '\\033')[2J.jpg\""),
                   QStringLiteral("/dev/null")});
    QVERIFY(process.waitForStarted());
    QVERIFY2(process.waitForFinished(300000), "tessarine-split did not finish");
    const QByteArray shown = process.readAll();
    QVERIFY2(shown.contains("Done."), shown.constData());
    QVERIFY2(shown.contains("gone?[2J.jpg"), shown.constData());
    QVERIFY2(!shown.contains("\x1b]0;") && !shown.contains("\x1b[2J"), shown.toPercentEncoding().constData());
    QCOMPARE(tilesOf(out, QStringLiteral("evil\x1b]0;pwned\x07")).size(), 6);
}

QTEST_GUILESS_MAIN(TestHostileInput)
#include "tst_hostileinput.moc"
