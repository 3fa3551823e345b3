// The quick PNG rows against libspng alone. The input is a PNG file after
// its signature; its checksums are worked out again here (every chunk's CRC,
// and the Adler-32 and header check of the zlib stream in its IDAT chunks),
// so that mutated data gets past them and reaches the inflating and the
// filters. libspng reads the file as PngSource hands it over (without the
// text chunks before the data). For an 8-bit RGB picture without a transparent colour that is not
// interlaced (the pictures the quick reader takes):
// - every row PngRowInflater gives is the row libspng gives, byte for byte,
//   and it gives none that libspng cannot read;
// - PngSource (the quick reader, then libspng from where it gives up) opens
//   the file exactly when libspng does, gives libspng's rows, white after
//   the first row libspng cannot read, and names damage exactly then; when
//   libspng cannot read the first row, PngSource fails.

#include "engine/decode/pngrows.h"
#include "engine/decode/pngsource.h"

#include <QFile>
#include <QTemporaryDir>

#include <spng.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace tessarine;

namespace {

// Larger pictures are left alone: each run would be slow.
constexpr std::uint64_t kMaxPixels = 1 << 18;
// Inflated data past this is not worth repairing a checksum for.
constexpr std::size_t kMaxInflated = std::size_t(4) << 20;

std::uint32_t be32(const unsigned char *p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8
        | std::uint32_t(p[3]);
}

void putBe32(unsigned char *p, std::uint32_t value)
{
    p[0] = static_cast<unsigned char>(value >> 24);
    p[1] = static_cast<unsigned char>(value >> 16);
    p[2] = static_cast<unsigned char>(value >> 8);
    p[3] = static_cast<unsigned char>(value);
}

struct Chunk
{
    std::size_t at; // its length field
    std::uint32_t length;
};

std::vector<Chunk> chunksOf(const std::vector<unsigned char> &png)
{
    std::vector<Chunk> chunks;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = be32(png.data() + at);
        if (length > png.size() - at - 12)
            break; // cut short: left as it is
        chunks.push_back({at, length});
        at += 12 + std::size_t(length);
    }
    return chunks;
}

bool isIdat(const std::vector<unsigned char> &png, const Chunk &chunk)
{
    return std::memcmp(png.data() + chunk.at + 4, "IDAT", 4) == 0;
}

// The zlib stream of the first run of IDAT chunks: its header check made
// right, and its Adler-32 when the stream's data ends inside the chunks.
void repairZlib(std::vector<unsigned char> &png, const std::vector<Chunk> &chunks)
{
    std::vector<std::size_t> where; // file offset of each stream byte
    bool seen = false;
    for (const Chunk &chunk : chunks) {
        if (!isIdat(png, chunk)) {
            if (seen)
                break;
            continue;
        }
        seen = true;
        for (std::uint32_t i = 0; i < chunk.length; ++i)
            where.push_back(chunk.at + 8 + i);
    }
    if (where.size() < 2)
        return;
    const unsigned cmf = png[where[0]];
    unsigned flg = png[where[1]] & 0xe0u;
    flg |= (31 - (cmf * 256 + flg) % 31) % 31;
    png[where[1]] = static_cast<unsigned char>(flg);

    std::vector<unsigned char> stream(where.size() - 2);
    for (std::size_t i = 2; i < where.size(); ++i)
        stream[i - 2] = png[where[i]];
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) // the raw data, after the header
        return;
    z.next_in = stream.data();
    z.avail_in = uInt(stream.size());
    std::vector<unsigned char> out(64 * 1024);
    uLong adler = adler32(0L, Z_NULL, 0);
    std::size_t total = 0;
    int status = Z_OK;
    while (status == Z_OK && total < kMaxInflated) {
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        status = inflate(&z, Z_NO_FLUSH);
        const std::size_t made = out.size() - z.avail_out;
        adler = adler32(adler, out.data(), uInt(made));
        total += made;
        if (status == Z_BUF_ERROR || (status == Z_OK && made == 0 && z.avail_in == 0))
            break;
    }
    const std::size_t end = 2 + std::size_t(z.total_in); // where the Adler-32 goes
    inflateEnd(&z);
    if (status != Z_STREAM_END || end + 4 > where.size())
        return;
    unsigned char check[4];
    putBe32(check, std::uint32_t(adler));
    for (int i = 0; i < 4; ++i)
        png[where[end + std::size_t(i)]] = check[i];
}

void repairCrcs(std::vector<unsigned char> &png, const std::vector<Chunk> &chunks)
{
    for (const Chunk &chunk : chunks) {
        const uLong crc = crc32(0L, png.data() + chunk.at + 4, uInt(chunk.length + 4));
        putBe32(png.data() + chunk.at + 8 + chunk.length, std::uint32_t(crc));
    }
}

// The file as PngSource has libspng read it: the tEXt, zTXt and iTXt
// chunks (shorter than 1 GiB) between the first chunk and the first IDAT
// chunk left out.
std::vector<unsigned char> withoutTextBeforeData(const std::vector<unsigned char> &png,
                                                 const std::vector<Chunk> &chunks)
{
    std::vector<unsigned char> kept(png.begin(), png.begin() + 8);
    bool inData = false;
    std::size_t end = 8;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const Chunk &chunk = chunks[i];
        const unsigned char *type = png.data() + chunk.at + 4;
        const bool text = std::memcmp(type, "tEXt", 4) == 0 || std::memcmp(type, "zTXt", 4) == 0
            || std::memcmp(type, "iTXt", 4) == 0;
        inData = inData || isIdat(png, chunk);
        end = chunk.at + 12 + chunk.length;
        if (text && i > 0 && !inData && chunk.length < (1u << 30))
            continue;
        kept.insert(kept.end(), png.begin() + std::ptrdiff_t(chunk.at),
                    png.begin() + std::ptrdiff_t(end));
    }
    kept.insert(kept.end(), png.begin() + std::ptrdiff_t(end), png.end());
    return kept;
}

// What libspng alone makes of the file.
struct SpngRows
{
    bool eligible = false; // a picture the quick reader takes
    bool opened = false; // header and chunks before the data read
    int width = 0;
    int height = 0;
    int good = 0; // rows read before the first failure
    std::vector<unsigned char> rows;
};

SpngRows decodeWithSpng(const std::vector<unsigned char> &png)
{
    SpngRows result;
    spng_ctx *ctx = spng_ctx_new(0);
    if (!ctx)
        std::abort();
    spng_set_chunk_limits(ctx, std::size_t(64) << 20, std::size_t(64) << 20); // as PngSource
    spng_set_png_buffer(ctx, png.data(), png.size());
    spng_ihdr ihdr{};
    spng_trns trns{};
    if (spng_get_ihdr(ctx, &ihdr) == 0 && ihdr.bit_depth == 8
        && ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR && ihdr.interlace_method == 0
        && std::uint64_t(ihdr.width) * ihdr.height <= kMaxPixels
        && spng_get_trns(ctx, &trns) != 0) {
        result.eligible = true;
        result.width = int(ihdr.width);
        result.height = int(ihdr.height);
        result.opened = spng_decode_image(ctx, nullptr, 0, SPNG_FMT_RGB8,
                                          SPNG_DECODE_PROGRESSIVE | SPNG_DECODE_TRNS)
            == 0;
    }
    if (result.opened) {
        const std::size_t stride = std::size_t(result.width) * 3;
        result.rows.assign(stride * std::size_t(result.height), 0);
        for (; result.good < result.height; ++result.good) {
            const int status = spng_decode_row(
                ctx, result.rows.data() + stride * std::size_t(result.good), stride);
            if (status != 0 && status != SPNG_EOI)
                break;
        }
    }
    spng_ctx_free(ctx);
    return result;
}

[[noreturn]] void fail(const char *what, int row)
{
    std::fprintf(stderr, "%s (row %d)\n", what, row);
    std::abort();
}

void checkQuickReader(const QString &path, const SpngRows &spng)
{
    const std::size_t stride = std::size_t(spng.width) * 3;
    PngRowInflater quick;
    if (!quick.start(path, spng.width, spng.height, 3))
        return;
    std::vector<unsigned char> row(stride);
    for (int y = 0; y < spng.height && quick.next(row.data()); ++y) {
        if (y >= spng.good)
            fail("the quick reader gives a row libspng cannot read", y);
        if (std::memcmp(row.data(), spng.rows.data() + stride * std::size_t(y), stride) != 0)
            fail("the quick reader's row differs from libspng's", y);
    }
}

void checkSource(const QString &path, const SpngRows &spng)
{
    PngSource source;
    QString failure;
    if (source.open(path, failure) != spng.opened)
        fail("PngSource and libspng disagree on opening the file", -1);
    if (!spng.opened)
        return;
    source.requestRedFirst();
    const std::size_t stride = std::size_t(spng.width) * 3;
    std::vector<unsigned char> row(stride);
    const std::vector<unsigned char> white(stride, 0xff);
    for (int y = 0; y < spng.height; ++y) {
        if (!source.readRows(row.data(), std::ptrdiff_t(stride), 1)) {
            if (y == 0 && spng.good == 0)
                return; // nothing of the picture can be read: a failure, as libspng says
            fail("PngSource fails on a row", y);
        }
        if (spng.good == 0)
            fail("PngSource reads a picture libspng cannot begin", y);
        const unsigned char *expected = y < spng.good ? spng.rows.data() + stride * std::size_t(y)
                                                      : white.data();
        if (std::memcmp(row.data(), expected, stride) != 0)
            fail("PngSource's row differs from libspng's", y);
    }
    if (source.damageText().isEmpty() != (spng.good == spng.height))
        fail("PngSource and libspng disagree on damage", spng.good);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir folder;
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<unsigned char> png(signature, signature + 8);
    png.insert(png.end(), data, data + size);
    const std::vector<Chunk> chunks = chunksOf(png);
    repairZlib(png, chunks);
    repairCrcs(png, chunks);

    const SpngRows spng = decodeWithSpng(withoutTextBeforeData(png, chunks));
    if (!spng.eligible)
        return 0;
    const QString path = folder.filePath(QStringLiteral("input.png"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(png.data()), qint64(png.size()));
    }
    if (spng.opened) // PngSource starts the quick reader only then
        checkQuickReader(path, spng);
    checkSource(path, spng);
    return 0;
}
