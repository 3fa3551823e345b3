#include "engine/decode/pngrows.h"

#include "engine/decode/sourcefile.h"

#include <zlib.h>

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
constexpr std::size_t kAheadBytes = std::size_t(4) << 20;
// Spare bytes after each row buffer: the filters read and write a pixel as
// four bytes.
constexpr std::size_t kSlack = 16;

std::uint32_t bigEndian32(const unsigned char *bytes)
{
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16
        | std::uint32_t(bytes[2]) << 8 | std::uint32_t(bytes[3]);
}

inline unsigned char paethScalar(int a, int b, int c)
{
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc)
        return static_cast<unsigned char>(a);
    return static_cast<unsigned char>(pb <= pc ? b : c);
}

// Paeth for pixels of `bpp` (3 or 4) bytes, one pixel at a time: the bytes
// of a pixel do not depend on each other, only on the pixel to their left.
template<int bpp>
void unPaeth(const unsigned char *raw, const unsigned char *prev, unsigned char *cur,
             std::size_t bytes)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_set1_epi16(0xff);
    __m128i a = zero; // left
    __m128i c = zero; // above left
    const auto load = [&](const unsigned char *at) {
        std::uint32_t value;
        std::memcpy(&value, at, 4);
        return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(value)), zero);
    };
    const auto absolute = [&](__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(zero, x)); };
    for (std::size_t i = 0; i < bytes; i += bpp) {
        const __m128i b = load(prev + i);
        const __m128i x = load(raw + i);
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
        const __m128i nearest = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(isA, a), _mm_and_si128(isB, b)), _mm_and_si128(isC, c));
        const __m128i d = _mm_and_si128(_mm_add_epi16(x, nearest), low);
        const std::uint32_t value = std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(d, d)));
        std::memcpy(cur + i, &value, 4); // the fourth byte of three is the next pixel's, or slack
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

} // namespace

struct PngRowInflater::Inflate
{
    std::FILE *file = nullptr;
    int width = 0;
    int height = 0;
    int bpp = 0;
    std::size_t rowBytes = 0; // unfiltered, without the filter byte
    std::size_t slotBytes = 0; // inflated: the filter byte, the row, slack

    // The inflating thread's own.
    z_stream zs{};
    bool zsReady = false;
    std::uint32_t pendingChunk = 0; // length of the IDAT chunk whose header was read last
    bool havePending = false;
    std::vector<unsigned char> chunk;
    std::uint32_t lastFour = 0; // the last four bytes given to zlib
    std::uint32_t endSum = 0; // the stream's Adler-32, read after the last row

    // Shared, under the mutex: rows [taken, inflated) wait in the ring;
    // `stoppedAt` is the first row that will never come.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<unsigned char> ring;
    int ringRows = 0;
    int inflated = 0;
    int taken = 0;
    int stoppedAt = -1; // -1: not stopped
    std::uint32_t trailer = 0; // the stream's Adler-32, once the last row is in
    bool cancel = false;
    bool inflaterWaits = false; // for a free slot
    bool filterWaits = false; // for a row

    // The filter side's own. It sums the inflated bytes (zlib is told not
    // to: the inflating thread is the slower one).
    uLong adler = adler32(0L, nullptr, 0);
    std::vector<unsigned char> prev;
    std::vector<unsigned char> cur;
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
        if (zsReady)
            inflateEnd(&zs);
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

    // Gives zlib the next IDAT chunk, its checksum checked; false at
    // anything else.
    bool feed()
    {
        if (!havePending && !readHeader())
            return false;
        havePending = false;
        chunk.resize(std::size_t(pendingChunk) + 4);
        if (std::fread(chunk.data(), 1, chunk.size(), file) != chunk.size())
            return false;
        uLong crc = crc32(0L, reinterpret_cast<const Bytef *>("IDAT"), 4);
        crc = crc32(crc, chunk.data(), uInt(pendingChunk));
        if (std::uint32_t(crc) != bigEndian32(chunk.data() + pendingChunk))
            return false;
        zs.next_in = chunk.data();
        zs.avail_in = uInt(pendingChunk);
        for (std::uint32_t i = pendingChunk > 4 ? pendingChunk - 4 : 0; i < pendingChunk; ++i)
            lastFour = lastFour << 8 | chunk[i];
        return true;
    }

    // Inflates one row (its filter byte first) into out; for the last row
    // the stream must end with it, and nothing may follow in the IDAT chunks.
    bool inflateRow(unsigned char *out, bool last)
    {
        zs.next_out = out;
        zs.avail_out = uInt(rowBytes + 1);
        int status = Z_OK;
        while (zs.avail_out > 0) {
            if (zs.avail_in == 0 && !feed())
                return false;
            status = inflate(&zs, Z_NO_FLUSH);
            if (status == Z_STREAM_END && zs.avail_out > 0)
                return false;
            if (status != Z_OK && status != Z_STREAM_END)
                return false;
        }
        if (out[0] > 4)
            return false; // no such filter
        if (!last)
            return true;
        unsigned char spare;
        while (status != Z_STREAM_END) {
            if (zs.avail_in == 0 && !feed())
                return false;
            zs.next_out = &spare;
            zs.avail_out = 1;
            status = inflate(&zs, Z_NO_FLUSH);
            if (zs.avail_out == 0 || (status != Z_OK && status != Z_STREAM_END))
                return false; // more data than rows, or bad data
        }
        // The stream ends the chunk, and no IDAT chunk comes after it. Its
        // last four bytes are then the Adler-32 that the filter side checks.
        unsigned char header[8];
        endSum = lastFour;
        return zs.avail_in == 0 && !havePending && std::fread(header, 1, 8, file) == 8
            && std::memcmp(header + 4, "IDAT", 4) != 0;
    }

    void run()
    {
        for (int row = 0; row < height; ++row) {
            unsigned char *slot;
            {
                std::unique_lock lock(mutex);
                while (!cancel && row - taken >= ringRows) {
                    inflaterWaits = true;
                    changed.wait(lock);
                }
                if (cancel)
                    return;
                slot = ring.data() + std::size_t(row % ringRows) * slotBytes;
            }
            const bool ok = inflateRow(slot, row == height - 1);
            bool wake;
            {
                std::lock_guard lock(mutex);
                if (!ok)
                    stoppedAt = row;
                else if (++inflated == height)
                    trailer = endSum;
                wake = filterWaits;
                filterWaits = false;
            }
            if (wake)
                changed.notify_all();
            if (!ok)
                return;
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
    in.slotBytes = in.rowBytes + 1 + kSlack;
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
    if (inflateInit(&in.zs) != Z_OK)
        return false;
    in.zsReady = true;
    inflateValidate(&in.zs, 0);
    in.ringRows = int(std::clamp<std::size_t>(kAheadBytes / in.slotBytes, 2, 64));
    in.ring.resize(in.slotBytes * std::size_t(in.ringRows));
    in.prev.assign(in.rowBytes + kSlack, 0);
    in.cur.assign(in.rowBytes + kSlack, 0);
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
    std::uint32_t trailer = 0;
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
        raw = in.ring.data() + std::size_t(row % in.ringRows) * in.slotBytes;
        trailer = in.trailer;
    }
    in.adler = adler32(in.adler, raw, uInt(in.rowBytes + 1));
    if (row == in.height - 1 && std::uint32_t(in.adler) != trailer) {
        d.reset();
        return false;
    }
    unfilter(raw, in.prev.data(), in.cur.data(), in.rowBytes, in.bpp);
    std::memcpy(out, in.cur.data(), in.rowBytes);
    std::swap(in.prev, in.cur);
    bool wake;
    {
        std::lock_guard lock(in.mutex);
        ++in.taken;
        wake = in.inflaterWaits;
        in.inflaterWaits = false;
    }
    if (wake)
        in.changed.notify_all();
    return true;
}

} // namespace tessarine
