// Tiny files that claim big pictures: splitting one costs memory for the
// data it holds, not for the picture it claims. Measured in this process as
// the rise of its peak resident size (reset before each split).

#include "tests/hostile/hostilefiles.h"
#include "tests/support/fixtures.h"
#include "tests/support/recordinghost.h"

#include "core/errortrap.h"
#include "engine/decode/pictureloader.h"
#include "engine/split/splitrun.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace tessarine;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// A line of /proc/self/status, in bytes.
qint64 statusBytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(QLatin1String(field) + QStringLiteral(":\\s+(\\d+) kB"));
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() * 1024 : -1;
}

// Sets the peak resident size back to the present one.
bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace

class TestMemoryPeaks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void claimCostsWhatTheFileHolds_data();
    void claimCostsWhatTheFileHolds();
    void loadedWholeOnce_data() { claimCostsWhatTheFileHolds_data(); }
    void loadedWholeOnce();
    void tooWideToLoadWholeSaysSoAtOnce();

private:
    QTemporaryDir m_dir;
};

void TestMemoryPeaks::initTestCase()
{
    QVERIFY(m_dir.isValid());
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizer's own memory hides the peaks");
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    QSKIP("the sanitizer's own memory hides the peaks");
#endif
#endif
    if (!resetPeak() || statusBytes("VmHWM") < 0)
        QSKIP("the system cannot reset or tell the peak resident size");
}

void TestMemoryPeaks::claimCostsWhatTheFileHolds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<qint64>("most"); // the rise of the peak allowed
    // Each claims 64 million pixels or more (192 MB and up, decoded); a few
    // batches of rows and the encoders' own memory are all a split needs.
    const qint64 small = 48 * kMiB;
    QTest::newRow("GIF frame") << QStringLiteral("frame.gif")
                               << hostile::gifFrameBomb(8000, 8000, false) << "2"
                               << "3" << small;
    QTest::newRow("interlaced GIF frame")
        << QStringLiteral("passes.gif") << hostile::gifFrameBomb(8000, 8000, true) << "2"
        << "3" << small;
    QTest::newRow("8-bit runs") << QStringLiteral("runs8.bmp")
                                << hostile::bmpRunsBomb(8000, 8000, 8, true) << "2"
                                << "3" << small;
    QTest::newRow("4-bit runs") << QStringLiteral("runs4.bmp")
                                << hostile::bmpRunsBomb(127, 1000000, 4, false) << "2"
                                << "3" << small;
    QTest::newRow("interlaced 16-bit PNG")
        << QStringLiteral("passes.png") << hostile::pngInterlacedBomb(8000, 8000) << "2"
        << "3" << small;
    // One row of 20 million pixels (60 MB decoded). A file that ends before
    // its first row costs less than three such rows; one whose row is cut
    // into PNG tiles, the decoded row and the three rows of its cells that
    // libspng's encoders keep (the row, the one above, the filtered one).
    const qint64 row = 60'000'000;
    QTest::newRow("1-row PNG") << QStringLiteral("wide.png") << hostile::pngBomb(20'000'000, 1)
                               << "1"
                               << "2" << 3 * row;
    QTest::newRow("1-row BMP") << QStringLiteral("wide.bmp") << hostile::bmpBomb(20'000'000, 1)
                               << "1"
                               << "2" << 9 * row / 2;
}

void TestMemoryPeaks::claimCostsWhatTheFileHolds()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, file);
    QFETCH(QString, rows);
    QFETCH(QString, columns);
    QFETCH(qint64, most);
    const QString path = m_dir.filePath(name);
    QVERIFY(fixtures::writeFile(path, file));

    RecordingHost host;
    host.images = {path};
    host.rows = rows;
    host.columns = columns;
    host.folder = m_dir.path() + QLatin1Char('/');
    host.format = TileFormat::Png;
    const qint64 before = statusBytes("VmRSS");
    QVERIFY(resetPeak());
    runSplit(host);
    const qint64 rise = statusBytes("VmHWM") - before;
    QVERIFY2(rise <= most,
             qPrintable(QStringLiteral("the peak rose by %1 MiB; at most %2 MiB")
                            .arg(rise / kMiB)
                            .arg(most / kMiB)));
    QVERIFY(host.messages.contains(QStringLiteral("Done.")));
}

// Loaded whole (as a picture too small for the grid is, or a turned one of
// many tiles), the same files cost the picture, held once, and what the
// split itself may.
void TestMemoryPeaks::loadedWholeOnce()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, file);
    QFETCH(qint64, most);
    const QString path = m_dir.filePath(name);
    QVERIFY(fixtures::writeFile(path, file));
    const qint64 before = statusBytes("VmRSS");
    QVERIFY(resetPeak());
    qint64 picture = 0;
    try {
        const QImage loaded = loadPicture(path).picture;
        picture = loaded.sizeInBytes();
    } catch (const Failure &) { // a PNG that ends before its first row
    }
    const qint64 rise = statusBytes("VmHWM") - before;
    QVERIFY2(rise <= picture + most,
             qPrintable(QStringLiteral("the peak rose by %1 MiB for a picture of %2 MiB")
                            .arg(rise / kMiB)
                            .arg(picture / kMiB)));
}

// A picture too wide for a QImage, loaded whole (here: too small for the
// grid), is refused for that reason before any of it is decoded.
void TestMemoryPeaks::tooWideToLoadWholeSaysSoAtOnce()
{
    const QString path = m_dir.filePath(QStringLiteral("toowide.bmp"));
    QVERIFY(fixtures::writeFile(path, hostile::bmpBomb(89'478'485, 1)));
    const qint64 before = statusBytes("VmRSS");
    QVERIFY(resetPeak());
    try {
        loadPicture(path);
        QFAIL("a picture too wide to be held whole was loaded");
    } catch (const Failure &failure) {
        QCOMPARE(failure.number(), int(ErrorNumber::InvalidPicture));
        QCOMPARE(failure.description(),
                 QStringLiteral("Invalid picture: %1 (at 89478485 x 1 pixels it is too wide or "
                                "too tall to be loaded whole)")
                     .arg(path));
    }
    QVERIFY(statusBytes("VmHWM") - before < 16 * kMiB);
}

QTEST_GUILESS_MAIN(TestMemoryPeaks)
#include "tst_memorypeaks.moc"
