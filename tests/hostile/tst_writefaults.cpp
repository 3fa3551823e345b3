// Faults while the tiles and pages are written: the output folder removed in
// the middle of a run, a read-only folder, existing tiles and pages that may
// or may not be replaced, a full disk. Each failure is reported, the run
// reaches "Done.", no file under a final name is left truncated, and an old
// page survives a failed rewrite whole.

#include "tests/hostile/hostilefiles.h"
#include "tests/hostile/outputcheck.h"
#include "tests/hostile/sandbox.h"
#include "tests/support/fixtures.h"
#include "tests/support/recordinghost.h"

#include "engine/split/splitrun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace tessarine;
using fixtures::filesIn;
using fixtures::readFile;
using fixtures::writeFile;

namespace {

const QByteArray kOldPage = "<html><title>Image Split</title><body><table cellpadding=0 "
                            "cellspacing=0 border=0><tr><td><img src='old'/></td>"
                            "</table></body></html>";

// The answer at Start for a folder that takes no new file.
const QString kNoNewFiles = QStringLiteral(
    "Files cannot be created in this folder. Please select another folder.");

QString listing(const RecordingHost &host)
{
    return host.reports.join(QLatin1String("\n---\n"));
}

} // namespace

class TestWriteFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();
    void cleanup();

    void folderRemovedDuringRun_data();
    void folderRemovedDuringRun();
    void readOnlyFolder_data();
    void readOnlyFolder();
    void readOnlyFolderForAnOrdinaryUser();
    void readOnlyTileAndPageAreReplaced();
    void tileAndPageThatAreLinks_data();
    void tileAndPageThatAreLinks();
    void tileAndPageThatCannotBeReplaced_data();
    void tileAndPageThatCannotBeReplaced();
    void fullDisk_data();
    void fullDisk();
    void diskFullBeforeThePage();

private:
    QTemporaryDir *m_temp = nullptr;
    QString m_in;
    QString m_out;
    QString m_source; // the pictures' format: png, or jpg (cut as it is decoded)
    QString m_image;  // a.png or a.jpg, 60 x 40
};

// Every test once with PNG pictures (decoded whole) and once with JPEG
// pictures (decoded a row of tiles at a time, tiles saved on worker threads).
void TestWriteFaults::initTestCase_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("png source") << QStringLiteral("png");
    QTest::newRow("jpg source") << QStringLiteral("jpg");
}

void TestWriteFaults::init()
{
    QFETCH_GLOBAL(QString, source);
    m_source = source;
    m_temp = new QTemporaryDir;
    QVERIFY(m_temp->isValid());
    m_in = m_temp->filePath(QStringLiteral("in"));
    m_out = m_temp->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(m_in) && QDir().mkpath(m_out));
    const QByteArray format = m_source.toLatin1();
    m_image = m_in + QStringLiteral("/a.") + m_source;
    QVERIFY(
        writeFile(m_image, hostile::encode(fixtures::mixedPattern(60, 40), format.constData())));
    QVERIFY(writeFile(m_in + QStringLiteral("/b.") + m_source,
                      hostile::encode(fixtures::mixedPattern(60, 40), format.constData())));
}

void TestWriteFaults::cleanup()
{
    delete m_temp;
    m_temp = nullptr;
}

void TestWriteFaults::folderRemovedDuringRun_data()
{
    QTest::addColumn<bool>("bmp");
    QTest::newRow("bmp") << true;
    QTest::newRow("jpg") << false;
}

// The folder goes away at the run's first yield, after the checks: every
// tile and page of both images fails and is reported, and the run ends.
void TestWriteFaults::folderRemovedDuringRun()
{
    QFETCH(bool, bmp);
    RecordingHost host;
    host.images = {m_image, m_in + QStringLiteral("/b.") + m_source};
    host.folder = m_out;
    host.bmp = bmp;
    host.onYield = [this](int yield) {
        if (yield == 1)
            QDir(m_out).removeRecursively();
    };
    runSplit(host);

    QCOMPARE(host.messages, QStringList{QStringLiteral("Done.")});
    const int tileStep = bmp ? 144 : 148;
    QList<int> expected;
    for (int image = 0; image < 2; ++image) {
        for (int tile = 0; tile < 6; ++tile)
            expected << tileStep;
        expected << 194;
    }
    QCOMPARE(host.steps(), expected);
    for (const QString &report : host.reports) {
        const QString description = RecordingHost::descriptionOf(report);
        if (RecordingHost::stepOf(report) == 148) {
            QVERIFY2(description.startsWith(QLatin1String("Cannot save the image. GDI+ Error:")),
                     qPrintable(report));
        } else {
            // The path that could not be written is named.
            QVERIFY2(description.contains(m_out + QLatin1Char('/')), qPrintable(report));
        }
    }
    QVERIFY(!QFileInfo::exists(m_out));
}

void TestWriteFaults::readOnlyFolder_data()
{
    QTest::addColumn<bool>("bmp");
    QTest::newRow("bmp") << true;
    QTest::newRow("jpg") << false;
}

// A folder nobody may write to (a read-only mount as root, permissions
// otherwise) is refused at Start with one message: nothing is reported, the
// old page and tile stay as they were, and no temporary file is left.
void TestWriteFaults::readOnlyFolder()
{
    QFETCH(bool, bmp);
    const QString oldPage = m_out + QStringLiteral("/a.htm");
    const QString oldTile = m_out + (bmp ? QStringLiteral("/a_0001.bmp") : QStringLiteral("/a_0001.jpg"));
    QVERIFY(writeFile(oldPage, kOldPage));
    QVERIFY(writeFile(oldTile, "old tile"));
    const QStringList before = filesIn(m_out);

    RecordingHost host;
    {
        ReadOnlyFolder readOnly(m_out);
        if (!readOnly.ok())
            QSKIP(qPrintable(readOnly.why()));
        host.images = {m_image};
        host.folder = m_out;
        host.bmp = bmp;
        runSplit(host);
    }
    QCOMPARE(host.messages, QStringList{kNoNewFiles});
    QVERIFY2(host.reports.isEmpty(), qPrintable(listing(host)));
    QCOMPARE(readFile(oldPage), kOldPage);
    QCOMPARE(readFile(oldTile), QByteArray("old tile"));
    QCOMPARE(filesIn(m_out), before);
}

// What permission bits do to an ordinary user (root runs this part as
// "nobody"): a folder without write permission is refused at Start.
void TestWriteFaults::readOnlyFolderForAnOrdinaryUser()
{
    const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
        | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(m_temp->path(), everyone));
    QVERIFY(QFile::setPermissions(m_in, everyone));
    QVERIFY(QFile::setPermissions(m_image, everyone));
    QVERIFY(QFile::setPermissions(m_out, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                             | QFile::ExeGroup | QFile::ReadOther
                                             | QFile::ExeOther));
    RecordingHost host;
    {
        AsOrdinaryUser user;
        if (!user.ok())
            QSKIP(qPrintable(user.why()));
        host.images = {m_image};
        host.folder = m_out;
        runSplit(host);
    }
    QFile::setPermissions(m_out, everyone);
    QCOMPARE(host.messages, QStringList{kNoNewFiles});
    QVERIFY2(host.reports.isEmpty(), qPrintable(listing(host)));
    QCOMPARE(filesIn(m_out), QStringList());
}

// A tile or page whose owner has no write permission is replaced like any
// other (the forced delete of the old page writer did the same), also for an
// ordinary user.
void TestWriteFaults::readOnlyTileAndPageAreReplaced()
{
    const QString page = m_out + QStringLiteral("/a.htm");
    const QString tile = m_out + QStringLiteral("/a_0001.bmp");
    QVERIFY(writeFile(page, kOldPage));
    QVERIFY(writeFile(tile, "old tile"));
    const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
        | QFile::ExeOther;
    const auto readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    for (const QString &path : {m_temp->path(), m_in, m_image, m_out})
        QVERIFY(QFile::setPermissions(path, everyone));
    QVERIFY(QFile::setPermissions(page, readOnly));
    QVERIFY(QFile::setPermissions(tile, readOnly));
    // The user's own old files (as root: hand them to the user the run becomes).
    if (runningAsRoot())
        QVERIFY(::chown(QFile::encodeName(page).constData(), 65534, 65534) == 0
                && ::chown(QFile::encodeName(tile).constData(), 65534, 65534) == 0);

    RecordingHost host;
    {
        AsOrdinaryUser user;
        if (!user.ok())
            QSKIP(qPrintable(user.why()));
        host.images = {m_image};
        host.folder = m_out;
        runSplit(host);
    }
    QVERIFY2(host.reports.isEmpty(), qPrintable(listing(host)));
    QCOMPARE(host.messages, QStringList{QStringLiteral("Done.")});
    QVERIFY(readFile(page) != kOldPage);
    QCOMPARE(QImage(tile).size(), QSize(20, 20));
    FolderCheck check;
    check.cellSizes.insert(QStringLiteral("a"), QSize(20, 20));
    const QStringList problems = checkOutputFolder(m_out, check);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void TestWriteFaults::tileAndPageThatAreLinks_data()
{
    QTest::addColumn<bool>("bmp");
    QTest::newRow("bmp") << true;
    QTest::newRow("jpg") << false;
}

// A tile or page name that is a symbolic link (planted in a shared folder,
// say) is replaced itself; the file it points to is never written through.
void TestWriteFaults::tileAndPageThatAreLinks()
{
    QFETCH(bool, bmp);
    const QString extension = bmp ? QStringLiteral(".bmp") : QStringLiteral(".jpg");
    const QString victimPage = m_temp->filePath(QStringLiteral("precious.txt"));
    const QString victimTile = m_temp->filePath(QStringLiteral("precious.bin"));
    QVERIFY(writeFile(victimPage, "precious text"));
    QVERIFY(writeFile(victimTile, "precious bytes"));
    QVERIFY(QFile::link(victimPage, m_out + QStringLiteral("/a.htm")));
    QVERIFY(QFile::link(victimTile, m_out + QStringLiteral("/a_0003") + extension));
    QVERIFY(QFile::link(m_temp->filePath(QStringLiteral("nowhere")),
                        m_out + QStringLiteral("/a_0005") + extension));

    RecordingHost host;
    host.images = {m_image};
    host.folder = m_out;
    host.bmp = bmp;
    runSplit(host);

    QVERIFY2(host.reports.isEmpty(), qPrintable(listing(host)));
    QCOMPARE(host.messages, QStringList{QStringLiteral("Done.")});
    QCOMPARE(readFile(victimPage), QByteArray("precious text"));
    QCOMPARE(readFile(victimTile), QByteArray("precious bytes"));
    QVERIFY(!QFileInfo::exists(m_temp->filePath(QStringLiteral("nowhere"))));
    for (const QString &name : filesIn(m_out))
        QVERIFY2(!QFileInfo(m_out + QLatin1Char('/') + name).isSymLink(), qPrintable(name));
    FolderCheck check;
    check.cellSizes.insert(QStringLiteral("a"), QSize(20, 20));
    const QStringList problems = checkOutputFolder(m_out, check);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QCOMPARE(filesIn(m_out).size(), 7);
}

void TestWriteFaults::tileAndPageThatCannotBeReplaced_data()
{
    QTest::addColumn<bool>("bmp");
    QTest::newRow("bmp") << true;
    QTest::newRow("jpg") << false;
}

// Files that cannot be replaced at all (immutable): their failures are
// reported, they keep their old bytes, the other tiles are written, and no
// temporary file stays behind.
void TestWriteFaults::tileAndPageThatCannotBeReplaced()
{
    QFETCH(bool, bmp);
    const QString extension = bmp ? QStringLiteral(".bmp") : QStringLiteral(".jpg");
    const QString page = m_out + QStringLiteral("/a.htm");
    const QString tile = m_out + QStringLiteral("/a_0002") + extension;
    QVERIFY(writeFile(page, kOldPage));
    QVERIFY(writeFile(tile, "old tile"));

    RecordingHost host;
    {
        ImmutableFile lockedPage(page);
        if (!lockedPage.ok())
            QSKIP(qPrintable(lockedPage.why()));
        ImmutableFile lockedTile(tile);
        QVERIFY(lockedTile.ok());
        host.images = {m_image};
        host.folder = m_out;
        host.bmp = bmp;
        runSplit(host);
    }
    QCOMPARE(host.messages, QStringList{QStringLiteral("Done.")});
    QCOMPARE(host.steps(), (QList<int>{bmp ? 144 : 148, 194}));
    if (bmp)
        QVERIFY2(host.reports.first().contains(tile), qPrintable(listing(host)));
    QVERIFY2(host.reports.last().contains(page), qPrintable(listing(host)));
    QCOMPARE(readFile(page), kOldPage);
    QCOMPARE(readFile(tile), QByteArray("old tile"));
    QStringList expected{QStringLiteral("a.htm")};
    for (int n = 1; n <= 6; ++n)
        expected << QStringLiteral("a_000%1").arg(n) + extension;
    QCOMPARE(filesIn(m_out), expected);
    FolderCheck check;
    check.ownFiles << QStringLiteral("a.htm") << QStringLiteral("a_0002") + extension;
    check.cellSizes.insert(QStringLiteral("a"), QSize(20, 20));
    const QStringList problems = checkOutputFolder(m_out, check);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void TestWriteFaults::fullDisk_data()
{
    QTest::addColumn<bool>("bmp");
    QTest::newRow("bmp") << true;
    QTest::newRow("jpg") << false;
}

// A 256 KiB file system that fills up in the middle of the tiles: the tiles
// that fit are whole, the others are reported, every page under its final
// name is whole, and the run ends.
void TestWriteFaults::fullDisk()
{
    QFETCH(bool, bmp);
    TmpfsMount disk(m_out, QStringLiteral("256k"));
    if (!disk.ok())
        QSKIP(qPrintable(disk.why()));
    // 300 x 200 cut 2 x 3: six 100 x 100 cells, about 30 KB each as BMP;
    // noise keeps the JPEG tiles large too. Four such pictures do not fit.
    QImage noise(300, 200, QImage::Format_RGB32);
    quint32 state = 12345;
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            noise.setPixel(x, y, state >> 8);
        }
    }
    RecordingHost host;
    for (const char *name : {"p", "q", "r", "s"}) {
        const QString path = m_in + QLatin1Char('/') + QLatin1String(name) + QLatin1Char('.')
            + m_source;
        QVERIFY(writeFile(path, hostile::encode(noise, m_source.toLatin1().constData())));
        host.images << path;
    }
    host.folder = m_out;
    host.bmp = bmp;
    host.quality = QStringLiteral("100");
    runSplit(host);

    QCOMPARE(host.messages, QStringList{QStringLiteral("Done.")});
    QVERIFY2(!host.reports.isEmpty(), "the disk never filled up");
    for (const QString &report : host.reports) {
        const int step = RecordingHost::stepOf(report);
        QVERIFY2(step == (bmp ? 144 : 148) || step == 194, qPrintable(report));
        if (step != 148)
            QVERIFY2(report.contains(QLatin1String("Disk full")), qPrintable(report));
    }
    FolderCheck check;
    for (const char *name : {"p", "q", "r", "s"})
        check.cellSizes.insert(QLatin1String(name), QSize(100, 100));
    const QStringList problems = checkOutputFolder(m_out, check);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    qInfo("%s: %lld reports, %lld files written", QTest::currentDataTag(),
          qint64(host.reports.size()), qint64(filesIn(m_out).size()));
}

// A disk already full: the old page survives the failed rewrite whole.
void TestWriteFaults::diskFullBeforeThePage()
{
    TmpfsMount disk(m_out, QStringLiteral("256k"));
    if (!disk.ok())
        QSKIP(qPrintable(disk.why()));
    const QString page = m_out + QStringLiteral("/a.htm");
    QVERIFY(writeFile(page, kOldPage));
    {
        QFile filler(m_out + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    RecordingHost host;
    host.images = {m_image};
    host.folder = m_out;
    runSplit(host);

    QCOMPARE(host.messages, QStringList{QStringLiteral("Done.")});
    QCOMPARE(host.steps(), (QList<int>{144, 144, 144, 144, 144, 144, 194}));
    QVERIFY2(host.reports.last().contains(page), qPrintable(listing(host)));
    QCOMPARE(readFile(page), kOldPage);
    QCOMPARE(filesIn(m_out), (QStringList{QStringLiteral("a.htm"), QStringLiteral("filler")}));
}

QTEST_GUILESS_MAIN(TestWriteFaults)
#include "tst_writefaults.moc"
