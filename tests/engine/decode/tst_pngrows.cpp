// Plain PNGs read through their own quick reader give the rows, the damage
// and the failures that libspng gives, whatever the filters, the chunking
// and the damage: each file here is read both ways and compared.

#include "tests/support/fixtures.h"

#include "core/errortrap.h"
#include "engine/decode/picturesource.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <spng.h>
#include <zlib.h>

using namespace tessarine;
using fixtures::pngChunk;

namespace {

constexpr int kWidth = 67;
// Tall enough for the quick reader to go round its ring of rows a few times.
constexpr int kHeight = 600;
constexpr int kRowBytes = kWidth * 3;

// Rows of a picture whose every sample differs from its neighbours.
std::vector<unsigned char> grain()
{
    std::vector<unsigned char> pixels(std::size_t(kRowBytes) * kHeight);
    quint32 state = 12345;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        pixels[i] = uchar((i * 7 + (state & 63)) & 0xff);
    }
    // Flat stretches and extremes, where Paeth's ties and wrap-around show.
    for (int x = 0; x < kRowBytes; ++x) {
        pixels[std::size_t(5 * kRowBytes + x)] = 255;
        pixels[std::size_t(6 * kRowBytes + x)] = 0;
        pixels[std::size_t(7 * kRowBytes + x)] = 255;
    }
    return pixels;
}

int paeth(int a, int b, int c)
{
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The rows as stored: row y filtered with filter y % 5 (every one in turn),
// or with Paeth from row `paethFrom` on (rows undone two at a time).
QByteArray filtered(const std::vector<unsigned char> &pixels, int paethFrom = kHeight)
{
    QByteArray out;
    for (int y = 0; y < kHeight; ++y) {
        const int filter = y >= paethFrom ? 4 : y % 5;
        out += char(filter);
        const unsigned char *row = pixels.data() + std::size_t(y) * kRowBytes;
        for (int x = 0; x < kRowBytes; ++x) {
            const int a = x >= 3 ? row[x - 3] : 0;
            const int b = y > 0 ? row[x - kRowBytes] : 0;
            const int c = x >= 3 && y > 0 ? row[x - 3 - kRowBytes] : 0;
            const int predicted[5] = {0, a, b, (a + b) / 2, paeth(a, b, c)};
            out += char((row[x] - predicted[filter]) & 0xff);
        }
    }
    return out;
}

QByteArray compressed(const QByteArray &raw)
{
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray out(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &size,
              reinterpret_cast<const Bytef *>(raw.constData()), uLong(raw.size()), 6);
    out.resize(qsizetype(size));
    return out;
}

QByteArray head()
{
    QByteArray header(13, '\0');
    qToBigEndian(quint32(kWidth), header.data());
    qToBigEndian(quint32(kHeight), header.data() + 4);
    header[8] = 8; // bits a sample
    header[9] = 2; // red, green, blue
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header);
}

// The zlib stream in IDAT chunks of `piece` bytes.
QByteArray idats(const QByteArray &stream, int piece)
{
    QByteArray out;
    for (qsizetype at = 0; at < stream.size(); at += piece)
        out += pngChunk("IDAT", stream.mid(at, piece));
    return out;
}

struct Reading
{
    std::vector<unsigned char> rows; // red first
    QString error;
    QString damage;
};

// What libspng alone gives, reading the file as the source does, under the
// sources' rule: a row that fails leaves it and the rest white (damage),
// unless it is the first (failure).
Reading throughSpng(const QString &path)
{
    Reading result;
    std::FILE *file = std::fopen(QFile::encodeName(path).constData(), "rb");
    spng_ctx *ctx = spng_ctx_new(0);
    spng_set_png_file(ctx, file);
    int status = spng_decode_image(ctx, nullptr, 0, SPNG_FMT_RGB8,
                                   SPNG_DECODE_PROGRESSIVE | SPNG_DECODE_TRNS);
    std::vector<unsigned char> row(kRowBytes);
    for (int y = 0; y < kHeight && result.error.isEmpty(); ++y) {
        if (status == 0 || status == SPNG_EOI)
            status = spng_decode_row(ctx, row.data(), row.size());
        if (status == 0 || status == SPNG_EOI) {
            result.rows.insert(result.rows.end(), row.begin(), row.end());
        } else if (y == 0) {
            result.error = QString::fromUtf8(spng_strerror(status));
        } else {
            if (result.damage.isEmpty())
                result.damage = QString::fromUtf8(spng_strerror(status));
            result.rows.insert(result.rows.end(), kRowBytes, 255);
        }
    }
    spng_ctx_free(ctx);
    std::fclose(file);
    return result;
}

// What the picture source gives, `count` rows at a time, red first or not
// (then turned red first here).
Reading throughSource(const QString &path, int count, bool askRedFirst)
{
    Reading result;
    std::unique_ptr<PictureSource> source;
    try {
        source = openPictureSource(path);
    } catch (const Failure &failure) {
        result.error = failure.description();
        return result;
    }
    if (!source)
        return result;
    const bool redFirst = askRedFirst && source->requestRedFirst() == ChannelOrder::RedFirst;
    std::vector<unsigned char> rows(std::size_t(kRowBytes) * std::size_t(count));
    for (int y = 0; y < kHeight; y += count) {
        const int n = std::min(count, kHeight - y);
        if (!source->readRows(rows.data(), kRowBytes, n)) {
            result.error = source->errorText();
            return result;
        }
        if (!redFirst)
            for (std::size_t i = 0; i < std::size_t(n) * kRowBytes; i += 3)
                std::swap(rows[i], rows[i + 2]);
        result.rows.insert(result.rows.end(), rows.begin(),
                           rows.begin() + std::ptrdiff_t(n) * kRowBytes);
    }
    result.damage = source->damageText();
    return result;
}

} // namespace

class TestPngRows : public QObject
{
    Q_OBJECT

private slots:
    void sameAsSpng_data();
    void sameAsSpng();

private:
    QTemporaryDir m_dir;
};

void TestPngRows::sameAsSpng_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("damaged");
    const std::vector<unsigned char> pixels = grain();
    const QByteArray raw = filtered(pixels);
    const QByteArray stream = compressed(raw);
    const QByteArray end = pngChunk("IEND", {});
    const auto withFilter = [&](int row, char filter) {
        QByteArray changed = raw;
        changed[qsizetype(row) * (kRowBytes + 1)] = filter;
        return head() + idats(compressed(changed), 1000) + end;
    };

    QTest::newRow("chunks of 1000") << head() + idats(stream, 1000) + end << false;
    QTest::newRow("one chunk") << head() + idats(stream, 1 << 20) + end << false;
    QTest::newRow("chunks of 7") << head() + idats(stream, 7) + end << false;
    QTest::newRow("an empty IDAT between") << head() + idats(stream.left(500), 1000)
            + pngChunk("IDAT", {}) + idats(stream.mid(500), 1000)
            + end << false;
    QTest::newRow("no filter byte 5 on row 12") << withFilter(12, 5) << true;
    QTest::newRow("no filter byte 9 on the last row") << withFilter(kHeight - 1, 9) << true;
    QTest::newRow("no filter byte 7 on the first row") << withFilter(0, 7) << true;
    QByteArray badCrc = head() + idats(stream, 1000) + end;
    badCrc[head().size() + 1000 + 12 + 100] ^= 0x10; // inside the second chunk
    QTest::newRow("a chunk's checksum wrong") << badCrc << true;
    QTest::newRow("one row short")
        << head() + idats(compressed(raw.left(raw.size() - kRowBytes - 1)), 1000) + end << true;
    QTest::newRow("cut off in the data")
        << (head() + idats(stream, 1000)).left(head().size() + stream.size() * 2 / 3) << true;
    QByteArray badAdler = stream;
    badAdler[badAdler.size() - 1] = char(badAdler.back() ^ 1);
    QTest::newRow("zlib's checksum wrong") << head() + idats(badAdler, 1000) + end << true;
    // Odd but whole to libspng: the quick reader leaves the last row to it.
    QTest::newRow("an IDAT after the stream")
        << head() + idats(stream, 1000) + pngChunk("IDAT", "xyz") + end << false;
    QTest::newRow("text between IDATs") << head() + idats(stream.left(1000), 1000)
            + pngChunk("tEXt", QByteArray("a\0b", 3)) + idats(stream.mid(1000), 1000)
            + end << true;
    // The zlib header as zlib reads it: a window of 64 KiB, a preset
    // dictionary and a wrong check are refused; a 256-byte window is taken
    // (zlib keeps its own 32 KiB window).
    const auto withHeader = [&](unsigned cmf, unsigned flg) {
        QByteArray changed = stream;
        changed[0] = char(cmf);
        changed[1] = char(flg + (31 - (cmf << 8 | flg) % 31) % 31);
        return head() + idats(changed, 1000) + end;
    };
    QTest::newRow("a window of 64 KiB") << withHeader(0x88, 0) << true;
    QTest::newRow("a preset dictionary") << withHeader(0x78, 0x20) << true;
    QTest::newRow("a 256-byte window") << withHeader(0x08, 0) << false;
    QByteArray badCheck = head() + idats(stream, 1000) + end;
    badCheck[head().size() + 9] = char(badCheck[head().size() + 9] ^ 1);
    QTest::newRow("the zlib header's check wrong") << badCheck << true;
    QTest::newRow("a first chunk of one byte")
        << head() + pngChunk("IDAT", stream.left(1)) + idats(stream.mid(1), 1000) + end << false;
    QTest::newRow("bytes after the stream in its chunk")
        << head() + idats(stream + "xyz", 1 << 20) + end << false;
    const QByteArray paeth = filtered(pixels, 8);
    QTest::newRow("Paeth from row 8 on") << head() + idats(compressed(paeth), 1000) + end << false;
    QByteArray paethBroken = paeth;
    paethBroken[qsizetype(kHeight - 40) * (kRowBytes + 1)] = 6;
    QTest::newRow("Paeth, then no filter 6")
        << head() + idats(compressed(paethBroken), 1000) + end << true;
    QTest::newRow("more rows in the stream than the picture has")
        << head() + idats(compressed(raw + raw.left(kRowBytes + 1)), 1000) + end << false;
}

void TestPngRows::sameAsSpng()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, damaged);
    const QString path = m_dir.filePath(QStringLiteral("rows.png"));
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
    }
    const Reading expected = throughSpng(path);
    if (!damaged) { // the rows are the picture's own
        QVERIFY(expected.error.isEmpty() && expected.damage.isEmpty());
        const std::vector<unsigned char> pixels = grain();
        QVERIFY(expected.rows == pixels);
    } else {
        QVERIFY(!expected.error.isEmpty() || !expected.damage.isEmpty());
    }
    for (const auto &[count, redFirst] :
         {std::pair{1, true}, std::pair{16, false}, std::pair{kHeight, true}}) {
        const Reading got = throughSource(path, count, redFirst);
        // A first row that cannot be had is met while the file is opened.
        QVERIFY2(
            got.error == expected.error
                || got.error.endsWith(QStringLiteral(" (") + expected.error + QLatin1Char(')')),
            qPrintable(got.error));
        QCOMPARE(got.damage, expected.damage);
        if (expected.error.isEmpty())
            QVERIFY(got.rows == expected.rows);
    }
}

QTEST_GUILESS_MAIN(TestPngRows)
#include "tst_pngrows.moc"
