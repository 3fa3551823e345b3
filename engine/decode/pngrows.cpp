#include "engine/decode/pngrows.h"

#include "engine/decode/sourcefile.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessarine {

namespace {

// IDAT chunks larger than this are left to libspng: a chunk is held whole
// until its checksum has been checked (encoders write 8 to 64 KiB).
constexpr std::uint32_t kChunkLimit = std::uint32_t(8) << 20;
// The inflated rows waiting for their filters to be undone, at most.
constexpr std::size_t kAheadBytes = std::size_t(1) << 20;
// Spare bytes after the ring and each row buffer: the filters read and
// write a pixel as four bytes.
constexpr std::size_t kSlack = 16;

// Zeroed memory from calloc: a large block comes as pages the system zeroes
// when they are first touched, so rows of a wide picture whose data ends
// early cost nothing up front.
struct FreeBytes
{
    void operator()(unsigned char *bytes) const { std::free(bytes); }
};
using ZeroedBytes = std::unique_ptr<unsigned char[], FreeBytes>;

ZeroedBytes zeroedBytes(std::size_t bytes)
{
    return ZeroedBytes(static_cast<unsigned char *>(std::calloc(bytes, 1)));
}

std::uint32_t bigEndian32(const unsigned char *bytes)
{
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16
        | std::uint32_t(bytes[2]) << 8 | std::uint32_t(bytes[3]);
}

#if defined(__SSE2__)
// One pixel's Paeth in 16-bit lanes: x (as stored) plus the nearest of a
// (left), b (above) and c (above left), ties going to a, then b.
inline __m128i paethPixel(__m128i x, __m128i a, __m128i b, __m128i c)
{
    const __m128i zero = _mm_setzero_si128();
    const auto absolute = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
    __m128i pa = _mm_sub_epi16(b, c); // p - a
    __m128i pb = _mm_sub_epi16(a, c); // p - b
    __m128i pc = _mm_add_epi16(pa, pb); // p - c
    pa = absolute(pa);
    pb = absolute(pb);
    pc = absolute(pc);
    const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
    const __m128i isA = _mm_cmpeq_epi16(smallest, pa);
    const __m128i isB = _mm_andnot_si128(isA, _mm_cmpeq_epi16(smallest, pb));
    const __m128i isC = _mm_andnot_si128(_mm_or_si128(isA, isB), _mm_set1_epi16(-1));
    const __m128i nearest = _mm_or_si128(_mm_or_si128(_mm_and_si128(isA, a), _mm_and_si128(isB, b)),
                                         _mm_and_si128(isC, c));
    return _mm_and_si128(_mm_add_epi16(x, nearest), _mm_set1_epi16(0xff));
}

inline __m128i loadPixel(const unsigned char *at)
{
    std::uint32_t value;
    std::memcpy(&value, at, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(value)), _mm_setzero_si128());
}

// Writes four bytes: the fourth of a three-byte pixel is the next pixel's, or slack.
inline void storePixel(unsigned char *at, __m128i d)
{
    const auto value = std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(d, d)));
    std::memcpy(at, &value, 4);
}
#else
// One byte's Paeth predictor: of a (left), b (above) and c (above left), the
// one nearest to a + b - c, ties going to a, then b.
inline unsigned char paethScalar(int a, int b, int c)
{
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc)
        return static_cast<unsigned char>(a);
    return static_cast<unsigned char>(pb <= pc ? b : c);
}
#endif

// Paeth for pixels of `bpp` (3 or 4) bytes, one pixel at a time: the bytes
// of a pixel do not depend on each other, only on the pixel to their left.
template<int bpp>
void unPaeth(const unsigned char *raw, const unsigned char *prev, unsigned char *cur,
             std::size_t bytes)
{
#if defined(__SSE2__)
    __m128i a = _mm_setzero_si128(); // left
    __m128i c = a; // above left
    for (std::size_t i = 0; i < bytes; i += bpp) {
        const __m128i b = loadPixel(prev + i);
        const __m128i d = paethPixel(loadPixel(raw + i), a, b, c);
        storePixel(cur + i, d);
        c = b;
        a = d;
    }
#else
    constexpr std::size_t left = bpp;
    for (std::size_t i = 0; i < left; ++i)
        cur[i] = static_cast<unsigned char>(raw[i] + paethScalar(0, prev[i], 0));
    for (std::size_t i = left; i < bytes; ++i)
        cur[i] = static_cast<unsigned char>(raw[i]
                                            + paethScalar(cur[i - left], prev[i], prev[i - left]));
#endif
}

// Two Paeth rows together, pixel by pixel: the second row's pixel needs the
// first row's pixel just made, not the one before it, so the two chains of
// dependent pixels overlap (a fifth less time on a photograph whose rows
// are nearly all Paeth).
template<int bpp>
void unPaethPair(const unsigned char *raw, const unsigned char *rawBelow, const unsigned char *prev,
                 unsigned char *cur, unsigned char *below, std::size_t bytes)
{
#if defined(__SSE2__)
    __m128i a = _mm_setzero_si128(); // the first row's left
    __m128i c = a; // its above left
    __m128i aBelow = a; // the second row's left
    for (std::size_t i = 0; i < bytes; i += bpp) {
        const __m128i b = loadPixel(prev + i);
        const __m128i d = paethPixel(loadPixel(raw + i), a, b, c);
        const __m128i dBelow = paethPixel(loadPixel(rawBelow + i), aBelow, d, a);
        storePixel(cur + i, d);
        storePixel(below + i, dBelow);
        c = b;
        a = d;
        aBelow = dBelow;
    }
#else
    unPaeth<bpp>(raw, prev, cur, bytes);
    unPaeth<bpp>(rawBelow, cur, below, bytes);
#endif
}

// Undoes one row's filter: raw (the filter byte first) and the row above
// (zero above the first) to cur.
void unfilter(const unsigned char *raw, const unsigned char *prev, unsigned char *cur,
              std::size_t bytes, int bpp)
{
    const unsigned char filter = raw[0];
    ++raw;
    const std::size_t left = std::size_t(bpp);
    switch (filter) {
    case 0: std::memcpy(cur, raw, bytes); break;
    case 1:
        std::memcpy(cur, raw, left);
        for (std::size_t i = left; i < bytes; ++i)
            cur[i] = static_cast<unsigned char>(raw[i] + cur[i - left]);
        break;
    case 2:
        for (std::size_t i = 0; i < bytes; ++i)
            cur[i] = static_cast<unsigned char>(raw[i] + prev[i]);
        break;
    case 3:
        for (std::size_t i = 0; i < left; ++i)
            cur[i] = static_cast<unsigned char>(raw[i] + (prev[i] >> 1));
        for (std::size_t i = left; i < bytes; ++i)
            cur[i] = static_cast<unsigned char>(raw[i] + ((cur[i - left] + prev[i]) >> 1));
        break;
    default:
        if (bpp == 3)
            unPaeth<3>(raw, prev, cur, bytes);
        else
            unPaeth<4>(raw, prev, cur, bytes);
        break;
    }
}

// zlib's rules for the two bytes before the deflate data, as libspng's
// zlib applies them: deflate with a window of at most 32 KiB, no preset
// dictionary, and the check that makes the pair a multiple of 31.
bool zlibHeaderOk(unsigned char cmf, unsigned char flg)
{
    return (cmf & 0x0f) == 8 && (cmf >> 4) <= 7 && (flg & 0x20) == 0
        && (unsigned(cmf) << 8 | flg) % 31 == 0;
}

} // namespace

struct PngRowInflater::Inflate
{
    std::FILE *file = nullptr;
    int width = 0;
    int height = 0;
    int bpp = 0;
    std::size_t rowBytes = 0; // unfiltered, without the filter byte
    std::size_t slotBytes = 0; // inflated: the filter byte and the row

    // The inflating thread's own. ISA-L inflates the deflate data after the
    // two header bytes (checked here) and checks the Adler-32 after it.
    inflate_state is{};
    bool headerRead = false;
    std::uint32_t pendingChunk = 0; // length of the IDAT chunk whose header was read last
    bool havePending = false;
    std::vector<unsigned char> chunk;

    // Shared, under the mutex: rows [taken, inflated) wait in the ring, one
    // after the other (a batch of rows is inflated in one call); `stoppedAt`
    // is the first row that will never come.
    std::mutex mutex;
    std::condition_variable changed;
    ZeroedBytes ring; // ringRows slots and slack
    int ringRows = 0;
    int inflated = 0;
    int taken = 0;
    int stoppedAt = -1; // -1: not stopped
    bool cancel = false;
    int inflaterWaitsFor = -1; // the row `taken` must pass for a free slot
    bool filterWaits = false; // for a row

    // The filter side's own: the row above, this row, and the row below
    // when it was made with this one (`belowDone`).
    ZeroedBytes prev;
    ZeroedBytes cur;
    ZeroedBytes below;
    bool belowDone = false;
    std::thread thread;

    ~Inflate()
    {
        if (thread.joinable()) {
            {
                std::lock_guard lock(mutex);
                cancel = true;
            }
            changed.notify_all();
            thread.join();
        }
        if (file)
            std::fclose(file);
    }

    // Reads the next chunk's header; true when it is an IDAT chunk that is
    // small enough.
    bool readHeader()
    {
        unsigned char header[8];
        if (std::fread(header, 1, 8, file) != 8 || std::memcmp(header + 4, "IDAT", 4) != 0)
            return false;
        pendingChunk = bigEndian32(header);
        havePending = true;
        return pendingChunk <= kChunkLimit;
    }

    // Gives the inflater the next IDAT chunk, its checksum checked (the
    // first chunk without the zlib header, which is checked here); false at
    // anything else.
    bool feed()
    {
        if (!havePending && !readHeader())
            return false;
        havePending = false;
        chunk.resize(std::size_t(pendingChunk) + 4);
        if (std::fread(chunk.data(), 1, chunk.size(), file) != chunk.size())
            return false;
        std::uint32_t crc = crc32_gzip_refl(0, reinterpret_cast<const unsigned char *>("IDAT"), 4);
        crc = crc32_gzip_refl(crc, chunk.data(), pendingChunk);
        if (crc != bigEndian32(chunk.data() + pendingChunk))
            return false;
        is.next_in = chunk.data();
        is.avail_in = pendingChunk;
        if (!headerRead) { // a first chunk too short for the header is left to libspng
            if (pendingChunk < 2 || !zlibHeaderOk(chunk[0], chunk[1]))
                return false;
            headerRead = true;
            is.next_in += 2;
            is.avail_in -= 2;
        }
        return true;
    }

    // Inflates `bytes` bytes into out; false when the data fails or ends
    // before them.
    bool inflateInto(unsigned char *out, std::size_t bytes)
    {
        is.next_out = out;
        is.avail_out = std::uint32_t(bytes);
        while (is.avail_out > 0) {
            if (is.block_state == ISAL_BLOCK_FINISH)
                return false; // the stream ended early
            if (is.avail_in == 0 && !feed())
                return false;
            if (isal_inflate(&is) != ISAL_DECOMP_OK)
                return false;
        }
        return true;
    }

    // After the last row: the stream must end there, its checksum right,
    // at the end of an IDAT chunk after which no IDAT chunk comes.
    bool endsHere()
    {
        unsigned char spare;
        while (is.block_state != ISAL_BLOCK_FINISH) {
            if (is.avail_in == 0 && !feed())
                return false;
            is.next_out = &spare;
            is.avail_out = 1;
            if (isal_inflate(&is) != ISAL_DECOMP_OK || is.avail_out == 0)
                return false; // bad data, or more data than rows
        }
        unsigned char header[8];
        return is.avail_in == 0 && !havePending && std::fread(header, 1, 8, file) == 8
            && std::memcmp(header + 4, "IDAT", 4) != 0;
    }

    // The rows that may be inflated next, from `row` on: a batch (half the
    // ring, so a batch never wraps round) once its slots are free; 0 when
    // cancelled. Each call of the inflater copies 32 KiB of history and
    // more: the larger the batch, the less that costs. The inflater is the
    // slower side: the filter side empties a batch while the next one is
    // inflated.
    int claim(int row)
    {
        const int want = std::min(ringRows / 2, height - row);
        std::unique_lock lock(mutex);
        while (!cancel && ringRows - (row - taken) < want) {
            inflaterWaitsFor = row + want - ringRows;
            changed.wait(lock);
        }
        return cancel ? 0 : want;
    }

    // Hands the `whole` rows from `row` on over, up to the first whose
    // filter is unknown; `ok` false, or such a row, stops the reader at the
    // first row not handed over (false then).
    bool publish(int row, int whole, bool ok)
    {
        int good = 0;
        while (good < whole && ring[std::size_t((row + good) % ringRows) * slotBytes] <= 4)
            ++good;
        bool wake;
        {
            std::lock_guard lock(mutex);
            inflated = row + good;
            if (!ok || good < whole)
                stoppedAt = inflated;
            wake = filterWaits;
            filterWaits = false;
        }
        if (wake)
            changed.notify_all();
        return ok && good == whole;
    }

    void run()
    {
        for (int row = 0; row < height;) {
            const int count = claim(row);
            if (count == 0)
                return;
            unsigned char *slot = ring.get() + std::size_t(row % ringRows) * slotBytes;
            bool ok = inflateInto(slot, std::size_t(count) * slotBytes);
            int whole = ok ? count : int(std::size_t(is.next_out - slot) / slotBytes);
            // The last row is handed over only once the stream has ended right
            // (ISA-L may find a wrong checksum with the last byte inflated).
            if (row + count == height) {
                ok = ok && endsHere();
                if (!ok)
                    whole = std::min(whole, count - 1);
            }
            if (!publish(row, whole, ok))
                return;
            row += count;
        }
    }
};

PngRowInflater::PngRowInflater() = default;

PngRowInflater::~PngRowInflater() = default;

bool PngRowInflater::start(const QString &path, int width, int height, int samples)
{
    d.reset();
    if (width <= 0 || height <= 0 || (samples != 3 && samples != 4))
        return false;
    auto inflater = std::make_unique<Inflate>();
    Inflate &in = *inflater;
    in.file = openPictureFile(path);
    if (!in.file)
        return false;
    in.width = width;
    in.height = height;
    in.bpp = samples;
    in.rowBytes = std::size_t(width) * std::size_t(samples);
    in.slotBytes = in.rowBytes + 1;
    // The chunks before the first IDAT chunk (libspng has read them already).
    unsigned char signature[8];
    if (std::fread(signature, 1, 8, in.file) != 8)
        return false;
    for (;;) {
        unsigned char header[8];
        if (std::fread(header, 1, 8, in.file) != 8)
            return false;
        const std::uint32_t length = bigEndian32(header);
        if (std::memcmp(header + 4, "IDAT", 4) == 0) {
            in.pendingChunk = length;
            in.havePending = true;
            if (length > kChunkLimit)
                return false;
            break;
        }
        if (length > 0x7fffffffu || std::fseek(in.file, long(length) + 4, SEEK_CUR) != 0)
            return false;
    }
    isal_inflate_init(&in.is);
    in.is.crc_flag = ISAL_ZLIB_NO_HDR_VER;
    // An even number of rows, so that half the ring is a batch.
    in.ringRows = int(std::clamp<std::size_t>(kAheadBytes / in.slotBytes, 4, 512)) & ~1;
    in.ring = zeroedBytes(in.slotBytes * std::size_t(in.ringRows) + kSlack);
    in.prev = zeroedBytes(in.rowBytes + kSlack); // the row above the first is zero
    in.cur = zeroedBytes(in.rowBytes + kSlack);
    in.below = zeroedBytes(in.rowBytes + kSlack);
    if (!in.ring || !in.prev || !in.cur || !in.below)
        return false;
    in.thread = std::thread([&in] { in.run(); });
    d = std::move(inflater);
    return true;
}

bool PngRowInflater::next(unsigned char *out)
{
    if (!d)
        return false;
    Inflate &in = *d;
    const unsigned char *raw;
    const int row = in.taken; // only this side moves it
    int ready; // rows inflated
    {
        std::unique_lock lock(in.mutex);
        // libspng reads a row's data with the next row's filter byte, and
        // fails the row when that byte cannot be had: the next row must be
        // whole before this one is given.
        const int needed = std::min(row + 1, in.height - 1);
        while (in.inflated <= needed && in.stoppedAt < 0) {
            in.filterWaits = true;
            in.changed.wait(lock);
        }
        if (in.inflated <= needed) {
            lock.unlock();
            d.reset();
            return false;
        }
        raw = in.ring.get() + std::size_t(row % in.ringRows) * in.slotBytes;
        ready = in.inflated;
    }
    if (in.belowDone) { // made with the row above
        std::swap(in.cur, in.below);
        in.belowDone = false;
    } else if (raw[0] == 4 && row + 1 < in.height && raw[in.slotBytes] == 4
               && (row + 1) % in.ringRows != 0 && (row + 2 < ready || row + 2 == in.height)) {
        // This row and the next both Paeth (the next one is whole and follows
        // this one in the ring; the pixel filters read a byte past it, which
        // must not be being inflated): both are undone together.
        if (in.bpp == 3)
            unPaethPair<3>(raw + 1, raw + 1 + in.slotBytes, in.prev.get(), in.cur.get(),
                           in.below.get(), in.rowBytes);
        else
            unPaethPair<4>(raw + 1, raw + 1 + in.slotBytes, in.prev.get(), in.cur.get(),
                           in.below.get(), in.rowBytes);
        in.belowDone = true;
    } else {
        unfilter(raw, in.prev.get(), in.cur.get(), in.rowBytes, in.bpp);
    }
    std::memcpy(out, in.cur.get(), in.rowBytes);
    std::swap(in.prev, in.cur);
    bool wake;
    {
        std::lock_guard lock(in.mutex);
        ++in.taken;
        wake = in.inflaterWaitsFor >= 0 && in.taken >= in.inflaterWaitsFor;
        if (wake)
            in.inflaterWaitsFor = -1;
    }
    if (wake)
        in.changed.notify_all();
    return true;
}

} // namespace tessarine
