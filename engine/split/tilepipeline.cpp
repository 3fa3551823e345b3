#include "engine/split/tilepipeline.h"

#include "engine/decode/pictureloader.h"
#include "engine/decode/picturemeta.h"
#include "engine/decode/picturesource.h"
#include "engine/encode/cellencoder.h"
#include "engine/split/grid.h"

#include <QThread>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tessarine {

namespace {

// Rows decoded in one batch: about half a megabyte of pixels, at most one row
// of tiles; small enough that the encoders start early and finish soon after
// the decoder.
constexpr std::size_t kBatchBytes = std::size_t(512) << 10;
// Up to this many columns every cell of a row of tiles is encoded as its
// rows arrive (one open encoder per cell); beyond it a whole row of tiles is
// decoded first and its cells are encoded one after the other.
constexpr int kStreamedColumns = 64;
// Batches decoded ahead of the encoders at most.
constexpr std::size_t kBatchesAhead = 6;
// While the calling thread waits (for the decoder, for the encoders), it
// looks this often whether it is time to breathe.
constexpr std::chrono::milliseconds kWaitSlice(5);

// Counts outstanding jobs; wait() returns when all have arrived.
class Latch
{
public:
    void add(int count)
    {
        std::lock_guard lock(m_mutex);
        m_count += count;
    }
    void arrive()
    {
        std::lock_guard lock(m_mutex);
        if (--m_count == 0)
            m_done.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [&] { return m_count == 0; });
    }
    bool ready()
    {
        std::lock_guard lock(m_mutex);
        return m_count == 0;
    }
    // True when all have arrived within `time`.
    bool waitFor(std::chrono::milliseconds time)
    {
        std::unique_lock lock(m_mutex);
        return m_done.wait_for(lock, time, [&] { return m_count == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    int m_count = 0;
};

// One cell of a row of tiles, looked after by one worker.
struct Cell
{
    int tile = 0;
    int x = 0; // first pixel column
    int worker = 0;
    int slot = 0; // which of the worker's encoders
    TileOrder order;
    bool active = false;
    std::optional<Failure> outcome;
};

struct Band
{
    std::vector<Cell> cells;
    Latch latch;
};

// One batch of rows handed to the workers of a band.
struct Rows
{
    const unsigned char *first = nullptr;
    std::ptrdiff_t stride = 0;
    int count = 0;
    bool firstOfCell = false; // the cells start with these rows
    bool lastOfCell = false; // and end with them
    int cellWidth = 0;
    int cellHeight = 0;
    ChannelOrder channels = ChannelOrder::BlueFirst;
    bool oneSlot = false; // whole cells, one after the other on one encoder
};

struct Batch
{
    std::unique_ptr<unsigned char[]> pixels; // left uninitialised: the decoder fills it
    Latch latch;
};

// A group of tiles of a turned picture that the same stored rows are shown
// in: a column of tiles of a picture turned a quarter, a row of tiles of one
// turned upside down or mirrored. While its rows are placed and its tiles
// encoded it holds one of the pipeline's strip buffers.
struct Strip
{
    int firstRow = 0; // the first stored row shown in it
    int rowCount = 0;
    ShownWindow window; // its pixels: which buffer, where in the shown picture
    int buffer = 0;
    std::vector<Cell *> cells; // in tile order
    std::vector<std::ptrdiff_t> offsets; // of each cell's first pixel in the window
    int left = 0; // tiles not yet encoded, under TurnedCut::queueMutex
};

// Memory for pixels, freed with std::free.
struct FreePixels
{
    void operator()(unsigned char *pixels) const { std::free(pixels); }
};
using PixelBuffer = std::unique_ptr<unsigned char, FreePixels>;

// A turned picture on its way: what is decoded, placed and encoded where.
struct TurnedCut
{
    static constexpr int kBand = 64; // stored rows decoded at a time
    static constexpr int kBands = 3; // decoded ahead of the placing at most

    StoredPicture stored;
    Grid grid;
    ChannelOrder channels = ChannelOrder::BlueFirst; // as the source decodes
    std::vector<std::unique_ptr<Band>> rows; // the rows of tiles, for writing and reporting
    std::vector<Strip> strips; // in the order their rows are decoded
    std::size_t stripBytes = 0;
    std::array<PixelBuffer, 2> stripPixels;
    std::array<Latch, 2> stripFree; // the encoders of the strip in it are done
    std::array<std::unique_ptr<unsigned char[]>, kBands> bands;
    std::array<Latch, kBands> bandFree; // its rows are placed
    int encoders = 1; // workers that encode while the picture decodes
    std::mutex queueMutex;
    std::deque<std::pair<Strip *, std::size_t>> queue; // tiles to encode: strip, cell
    Latch draining; // workers posted to take tiles from the queue
};

int configuredWorkers(int requested)
{
    if (requested > 0)
        return requested;
    if (const char *text = std::getenv("TESSARINE_THREADS")) {
        const int value = std::atoi(text);
        if (value > 0)
            return std::min(value, 64);
    }
    return std::clamp(QThread::idealThreadCount(), 1, 64);
}

} // namespace

class TilePipeline::Private
{
public:
    struct Worker
    {
        std::thread thread;
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> queue;
        bool stop = false;
        // Kept for the whole run, one per cell the worker has open at once.
        std::vector<std::unique_ptr<CellEncoder>> encoders;
        std::vector<TileFormat> formats; // of each encoder
        int nextSlot = 0; // the encoder the next tile of a turned picture takes
    };

    // The encoder in the cell's slot of its worker, made on first use.
    static CellEncoder &encoderFor(Worker &worker, const Cell &cell)
    {
        const std::size_t slot = std::size_t(cell.slot);
        if (worker.encoders.size() <= slot) {
            worker.encoders.resize(slot + 1);
            worker.formats.resize(slot + 1);
        }
        if (!worker.encoders[slot] || worker.formats[slot] != cell.order.format) {
            worker.encoders[slot] = tileEncoding(cell.order.format).make();
            worker.formats[slot] = cell.order.format;
        }
        return *worker.encoders[slot];
    }

    explicit Private(int count)
    {
        for (int i = 0; i < count; ++i)
            workers.push_back(std::make_unique<Worker>());
        for (auto &worker : workers)
            worker->thread = std::thread([w = worker.get()] { loop(*w); });
    }

    ~Private()
    {
        for (auto &worker : workers)
            stop(*worker);
        stop(decoder);
        stop(placer);
    }

    // Starts the thread of a worker that is not one of the encoders, the
    // first time it is needed.
    void start(Worker &worker)
    {
        if (!worker.thread.joinable())
            worker.thread = std::thread([&worker] { loop(worker); });
    }

    static void stop(Worker &worker)
    {
        {
            std::lock_guard lock(worker.mutex);
            worker.stop = true;
        }
        worker.wake.notify_one();
        if (worker.thread.joinable())
            worker.thread.join();
    }

    // Lets the caller breathe when its interval has passed since it last did.
    void breatheIfDue()
    {
        if (breathe && std::chrono::steady_clock::now() - breathed >= breatheEvery) {
            breathe();
            breathed = std::chrono::steady_clock::now();
        }
    }

    // Waits until the latch opens; meanwhile the caller breathes at its
    // interval, so the window answers however long the decoder or the
    // encoders take.
    void await(Latch &latch)
    {
        if (!breathe) {
            latch.wait();
            return;
        }
        while (!latch.waitFor(kWaitSlice))
            breatheIfDue();
    }

    // Runs a call into the picture source. With a breather (the window) it
    // runs on a decoding thread of its own while the caller waits breathing:
    // a decoder may take a second or more in one call (HEIC and GIF decode
    // the whole picture at the first rows). Without one it runs right here.
    template<typename Call>
    auto decode(Call &&call)
    {
        if (!breathe)
            return call();
        start(decoder);
        decltype(call()) result{};
        std::exception_ptr failure;
        Latch latch;
        latch.add(1);
        {
            std::lock_guard lock(decoder.mutex);
            decoder.queue.push_back([&] {
                try {
                    result = call();
                } catch (...) {
                    failure = std::current_exception();
                }
                latch.arrive();
            });
        }
        decoder.wake.notify_one();
        await(latch);
        if (failure)
            std::rethrow_exception(failure);
        return result;
    }

    static void loop(Worker &worker)
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(worker.mutex);
                worker.wake.wait(lock, [&] { return worker.stop || !worker.queue.empty(); });
                if (worker.queue.empty())
                    return;
                job = std::move(worker.queue.front());
                worker.queue.pop_front();
            }
            job();
        }
    }

    void post(int index, std::function<void()> job)
    {
        post(*workers[std::size_t(index)], std::move(job));
    }

    static void post(Worker &worker, std::function<void()> job)
    {
        {
            std::lock_guard lock(worker.mutex);
            worker.queue.push_back(std::move(job));
        }
        worker.wake.notify_one();
    }

    // Worker side: one batch of rows for the worker's cells of a band.
    static void feed(Worker &worker, Band &band, int index, const Rows &rows)
    {
        for (Cell &cell : band.cells) {
            if (cell.worker != index)
                continue;
            if (rows.oneSlot)
                cell.slot = 0;
            if (rows.firstOfCell)
                begin(worker, cell, rows);
            if (cell.active)
                add(worker, cell, rows.first + std::ptrdiff_t(cell.x) * 3, rows.stride, rows.count);
            if (rows.lastOfCell)
                finish(worker, cell);
        }
    }

    static void begin(Worker &worker, Cell &cell, const Rows &rows)
    {
        cell.active = false;
        if (cell.order.failure) {
            cell.outcome = cell.order.failure;
            return;
        }
        const TileOrder &order = cell.order;
        try {
            encoderFor(worker, cell)
                .begin({.path = order.path,
                        .width = rows.cellWidth,
                        .height = rows.cellHeight,
                        .quality = order.quality,
                        .channels = rows.channels,
                        .iccProfile = order.iccProfile});
            cell.active = true;
        } catch (const Failure &failure) {
            cell.outcome = failure;
        }
    }

    static void add(Worker &worker, Cell &cell, const unsigned char *first, std::ptrdiff_t stride,
                    int count)
    {
        try {
            encoderFor(worker, cell).addRows(first, stride, count);
        } catch (const Failure &failure) {
            cell.active = false;
            cell.outcome = failure;
        }
    }

    static void finish(Worker &worker, Cell &cell)
    {
        if (!cell.active)
            return;
        cell.active = false;
        try {
            encoderFor(worker, cell).finish();
        } catch (const Failure &failure) {
            cell.outcome = failure;
        }
    }

    static void abandon(Worker &worker, Cell &cell)
    {
        if (!cell.active)
            return;
        cell.active = false;
        encoderFor(worker, cell).abandon();
    }

    // Plans a row of tiles and shares its cells out among the first `count`
    // workers.
    std::unique_ptr<Band> planBand(const Grid &grid, int row, const Plan &plan, int count)
    {
        const int columns = grid.columns;
        auto band = std::make_unique<Band>();
        band->cells.resize(std::size_t(columns));
        for (int j = 0; j < columns; ++j)
            band->cells[std::size_t(j)].order = plan(row * columns + j);
        // Cells that take far longer to encode than their rows to decode
        // (PNG, WebP) are shared out among every worker.
        for (const Cell &cell : band->cells)
            if (tileEncoding(cell.order.format).slowCells)
                count = int(workers.size());
        std::vector<int> used(workers.size(), 0);
        for (int j = 0; j < columns; ++j) {
            Cell &cell = band->cells[std::size_t(j)];
            cell.tile = row * columns + j;
            cell.x = grid.cellRect(cell.tile).x();
            // Rows of tiles start on different workers, so a grid whose column
            // count is not a multiple of the workers still shares out evenly.
            cell.worker = (j + row) % count;
            cell.slot = used[std::size_t(cell.worker)]++;
        }
        return band;
    }

    // Posts one batch of a band to every worker that has cells in it.
    void postBatch(Band &band, Latch *batchLatch, const Rows &rows)
    {
        const std::vector<int> busy = busyWorkers(band);
        band.latch.add(int(busy.size()));
        if (batchLatch)
            batchLatch->add(int(busy.size()));
        for (int index : busy) {
            Worker *worker = workers[std::size_t(index)].get();
            post(index, [=, &band] {
                feed(*worker, band, index, rows);
                // The band's latch comes last: once it opens, the caller may
                // free the band and the batches.
                if (batchLatch)
                    batchLatch->arrive();
                band.latch.arrive();
            });
        }
    }

    void postAbandon(Band &band) { postEach(band, abandon); }

    // The workers that look after at least one cell of the band.
    std::vector<int> busyWorkers(const Band &band) const
    {
        std::vector<bool> busy(workers.size(), false);
        for (const Cell &cell : band.cells)
            busy[std::size_t(cell.worker)] = true;
        std::vector<int> result;
        for (int index = 0; index < int(busy.size()); ++index)
            if (busy[std::size_t(index)])
                result.push_back(index);
        return result;
    }

    // Waits for the band, if any, breathing meanwhile (see await), and hands
    // its outcomes over.
    void reportWhenDone(Band *band, const Done &done, const BetweenRows &betweenRows, bool last)
    {
        if (!band)
            return;
        await(band->latch);
        report(*band, done, betweenRows, last);
    }

    // Rows red first when the source gives them so and no tile of the band
    // stores them blue first.
    static ChannelOrder channelsFor(PictureSource &reader, const Band &band)
    {
        if (std::any_of(band.cells.begin(), band.cells.end(), [](const Cell &cell) {
                return tileEncoding(cell.order.format).storesBlueFirst;
            }))
            return ChannelOrder::BlueFirst;
        return reader.requestRedFirst();
    }

    // Hands the band's outcomes over in reading order; then, unless it was
    // the last row of tiles, lets the caller breathe.
    static void report(Band &band, const Done &done, const BetweenRows &betweenRows, bool last)
    {
        for (const Cell &cell : band.cells)
            done(cell.tile, cell.outcome);
        if (betweenRows && !last)
            betweenRows();
    }

    void planTurned(TurnedCut &cut, const Plan &plan);
    void shareTurned(TurnedCut &cut);
    bool readTurned(TurnedCut &cut, PictureSource &source);
    void placeBand(TurnedCut &cut, const unsigned char *band, int index, int y, int count,
                   std::size_t &strip);
    void encodeStrip(TurnedCut &cut, Strip &strip);
    void drainTurned(TurnedCut &cut, int count, int first);
    void closeTurned(TurnedCut &cut, void (*close)(Worker &, Cell &));
    void postEach(Band &band, void (*job)(Worker &, Cell &));

    std::vector<std::unique_ptr<Worker>> workers;
    Worker decoder; // started at the first call that waits breathing
    Worker placer; // puts the rows of a turned picture where they are shown
    std::function<void()> breathe;
    std::chrono::milliseconds breatheEvery{25};
    std::chrono::steady_clock::time_point breathed;
};

// Each worker that has cells in the band runs `job` on each of its cells.
void TilePipeline::Private::postEach(Band &band, void (*job)(Worker &, Cell &))
{
    const std::vector<int> busy = busyWorkers(band);
    band.latch.add(int(busy.size()));
    for (int index : busy) {
        Worker *worker = workers[std::size_t(index)].get();
        post(index, [=, &band] {
            for (Cell &cell : band.cells)
                if (cell.worker == index)
                    job(*worker, cell);
            band.latch.arrive();
        });
    }
}

// Plans every tile of a turned picture in tile order and groups the tiles
// into strips, in the order the decoder completes them.
void TilePipeline::Private::planTurned(TurnedCut &cut, const Plan &plan)
{
    const Grid &grid = cut.grid;
    for (int row = 0; row < grid.rows; ++row) {
        auto band = std::make_unique<Band>();
        band->cells.resize(std::size_t(grid.columns));
        for (int j = 0; j < grid.columns; ++j) {
            Cell &cell = band->cells[std::size_t(j)];
            cell.tile = row * grid.columns + j;
            cell.x = grid.cellRect(cell.tile).x();
            cell.order = plan(cell.tile);
        }
        cut.rows.push_back(std::move(band));
    }
    const auto [width, height, orientation] = cut.stored;
    const QSize cell = grid.cellSize();
    const bool quarter = swapsSides(orientation);
    // Counted from the bottom of the stored picture: those shown from the
    // right (6, 7) or upside down (3, 4).
    const bool fromEnd = orientation == 6 || orientation == 7 || orientation == 3
        || orientation == 4;
    const int count = quarter ? grid.columns : grid.rows;
    const int size = quarter ? cell.width() : cell.height();
    const std::ptrdiff_t stride = std::ptrdiff_t(quarter ? size : width) * 3;
    cut.stripBytes = std::size_t(stride) * std::size_t(quarter ? width : size);
    for (int k = 0; k < count; ++k) {
        Strip strip;
        strip.firstRow = fromEnd ? height - (k + 1) * size : k * size;
        strip.rowCount = size;
        strip.window = {.stride = stride, .x = quarter ? k * size : 0, .y = quarter ? 0 : k * size};
        for (int other = 0; other < (quarter ? grid.rows : grid.columns); ++other) {
            Band &row = *cut.rows[std::size_t(quarter ? other : k)];
            Cell &tile = row.cells[std::size_t(quarter ? k : other)];
            strip.cells.push_back(&tile);
            strip.offsets.push_back(quarter ? std::ptrdiff_t(other) * cell.height() * stride
                                            : std::ptrdiff_t(tile.x) * 3);
        }
        cut.strips.push_back(std::move(strip));
    }
    std::sort(cut.strips.begin(), cut.strips.end(),
              [](const Strip &a, const Strip &b) { return a.firstRow < b.firstRow; });
    shareTurned(cut);
}

// How many workers encode the tiles of a strip as it completes: while the
// picture decodes, one core decodes and the other places rows and encodes,
// so one worker fewer than there are cores (all of them for cells that take
// far longer to encode than to decode); the tiles of the last strip, which
// completes with the decoding, and any left then, go to every worker.
void TilePipeline::Private::shareTurned(TurnedCut &cut)
{
    bool slow = false;
    for (const auto &row : cut.rows)
        for (const Cell &cell : row->cells)
            slow = slow || tileEncoding(cell.order.format).slowCells;
    const int all = int(workers.size());
    cut.encoders = slow ? all : std::max(1, all - 1);
    for (std::size_t k = 0; k < cut.strips.size(); ++k)
        cut.strips[k].buffer = int(k % cut.stripPixels.size());
    for (auto &worker : workers)
        worker->nextSlot = 0;
}

// Decodes the stored rows a band at a time; the placing thread puts each
// band's rows into the strips they are shown in and hands every strip whose
// rows are all there to its encoders. False when the decoder failed; either
// way nothing is placed or encoded any more on return.
bool TilePipeline::Private::readTurned(TurnedCut &cut, PictureSource &source)
{
    start(placer);
    const int width = cut.stored.width;
    const int height = cut.stored.height;
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * 3;
    std::size_t strip = 0; // the first strip not yet complete
    bool read = true;
    try {
        for (int y = 0, n = 0; y < height && read; y += TurnedCut::kBand, ++n) {
            const int count = std::min(TurnedCut::kBand, height - y);
            const std::size_t index = std::size_t(n % TurnedCut::kBands);
            auto &band = cut.bands[index];
            await(cut.bandFree[index]);
            if (!band)
                band = std::make_unique_for_overwrite<unsigned char[]>(std::size_t(stride)
                                                                       * TurnedCut::kBand);
            read = decode([&] { return source.readRows(band.get(), stride, count); });
            if (read)
                placeBand(cut, band.get(), int(index), y, count, strip);
        }
    } catch (...) { // the placing thread and the encoders let go first
        for (Latch &latch : cut.bandFree)
            latch.wait();
        for (Latch &latch : cut.stripFree)
            latch.wait();
        cut.draining.wait();
        closeTurned(cut, abandon);
        for (const auto &row : cut.rows)
            row->latch.wait();
        throw;
    }
    for (Latch &latch : cut.bandFree)
        await(latch);
    cut.draining.add(int(workers.size()) - cut.encoders);
    drainTurned(cut, int(workers.size()) - cut.encoders, cut.encoders); // the tiles left
    for (Latch &latch : cut.stripFree)
        await(latch);
    await(cut.draining);
    if (!read)
        return false;
    // The rows below the grid and the file's end, for damage there.
    decode([&] {
        source.finish();
        return true;
    });
    return true;
}

// Has the placing thread put a decoded band's rows (stored rows y to
// y + count) into the strips they are shown in.
void TilePipeline::Private::placeBand(TurnedCut &cut, const unsigned char *band, int index, int y,
                                      int count, std::size_t &strip)
{
    const std::ptrdiff_t stride = std::ptrdiff_t(cut.stored.width) * 3;
    for (std::size_t k = strip; k < cut.strips.size(); ++k) {
        Strip &into = cut.strips[k];
        const int first = std::max(y, into.firstRow);
        const int end = std::min(y + count, into.firstRow + into.rowCount);
        if (first >= end)
            break; // its rows are further down; rows between strips show in no tile
        if (first == into.firstRow) { // a strip begun: its buffer, once free
            const std::size_t buffer = std::size_t(into.buffer);
            await(cut.stripFree[buffer]);
            if (!cut.stripPixels[buffer])
                cut.stripPixels[buffer].reset(
                    static_cast<unsigned char *>(pixelMemory(cut.stripBytes)));
            if (!cut.stripPixels[buffer])
                throw Failure(ErrorNumber::OutOfMemory, QStringLiteral("Out of memory"));
            into.window.pixels = cut.stripPixels[buffer].get();
        }
        const bool complete = end == into.firstRow + into.rowCount;
        if (complete) {
            cut.stripFree[std::size_t(into.buffer)].add(1);
            strip = k + 1;
        }
        cut.bandFree[std::size_t(index)].add(1);
        const StoredBand rows{.rows = band + std::ptrdiff_t(first - y) * stride,
                              .stride = stride,
                              .first = first,
                              .count = end - first,
                              .channels = cut.channels};
        post(placer, [this, &cut, &into, rows, complete, index] {
            placeTurnedRows(into.window, cut.stored, rows);
            if (complete)
                encodeStrip(cut, into);
            cut.bandFree[std::size_t(index)].arrive();
        });
    }
}

// On the placing thread: the strip's tiles are queued for the encoders,
// and the workers that encode while the picture decodes (every worker for
// the last strip) are woken to take them.
void TilePipeline::Private::encodeStrip(TurnedCut &cut, Strip &strip)
{
    const int count = &strip == &cut.strips.back() ? int(workers.size()) : cut.encoders;
    cut.draining.add(count); // before any tile of the strip can be taken
    {
        const std::lock_guard lock(cut.queueMutex);
        for (std::size_t i = 0; i < strip.cells.size(); ++i)
            cut.queue.push_back({&strip, i});
        strip.left = int(strip.cells.size());
    }
    drainTurned(cut, count, 0);
}

// Has workers first to first + count - 1 encode queued tiles until none is
// left (the caller has counted them in `draining`). A tile is encoded whole
// from its strip (all but the end: the tiles are written once the picture
// has decoded) by whichever worker takes it, on an encoder of that worker's
// own; the last tile of a strip lets its buffer go.
void TilePipeline::Private::drainTurned(TurnedCut &cut, int count, int first)
{
    for (int index = first; index < first + count && index < int(workers.size()); ++index) {
        Worker *worker = workers[std::size_t(index)].get();
        post(index, [worker, index, &cut] {
            const QSize size = cut.grid.cellSize();
            const Rows rows{.cellWidth = size.width(),
                            .cellHeight = size.height(),
                            .channels = ChannelOrder::RedFirst};
            for (;;) {
                std::pair<Strip *, std::size_t> next;
                {
                    const std::lock_guard lock(cut.queueMutex);
                    if (cut.queue.empty())
                        break;
                    next = cut.queue.front();
                    cut.queue.pop_front();
                }
                auto [strip, i] = next;
                Cell &cell = *strip->cells[i];
                cell.worker = index;
                cell.slot = worker->nextSlot++;
                begin(*worker, cell, rows);
                if (cell.active)
                    add(*worker, cell, strip->window.pixels + strip->offsets[i],
                        strip->window.stride, size.height());
                const std::lock_guard lock(cut.queueMutex);
                if (--strip->left == 0)
                    cut.stripFree[std::size_t(strip->buffer)].arrive();
            }
            cut.draining.arrive(); // the last use of the cut
        });
    }
}

// Finishes (writes) or abandons every open tile, a row of tiles at a time.
void TilePipeline::Private::closeTurned(TurnedCut &cut, void (*close)(Worker &, Cell &))
{
    for (const auto &row : cut.rows)
        postEach(*row, close);
}

bool TilePipeline::runTurned(PictureSource &source, int rows, int columns, const Plan &plan,
                             const Done &done, const BetweenRows &betweenRows, QString *errorText)
{
    TurnedCut cut;
    cut.stored = {source.width(), source.height(), source.orientation()};
    cut.grid = {rows, columns,
                shownSize(cut.stored.width, cut.stored.height, cut.stored.orientation)};
    cut.channels = source.requestRedFirst();
    d->breathed = std::chrono::steady_clock::now();
    d->planTurned(cut, plan);
    if (!d->readTurned(cut, source)) {
        if (errorText)
            *errorText = source.errorText();
        d->closeTurned(cut, Private::abandon);
        for (const auto &row : cut.rows)
            d->await(row->latch);
        return false;
    }
    d->closeTurned(cut, Private::finish);
    for (std::size_t row = 0; row < cut.rows.size(); ++row)
        d->reportWhenDone(cut.rows[row].get(), done, betweenRows, row + 1 == cut.rows.size());
    return true;
}

TilePipeline::TilePipeline(int workers)
    : d(std::make_unique<Private>(configuredWorkers(workers)))
{
}

TilePipeline::~TilePipeline() = default;

int TilePipeline::workerCount() const
{
    return int(d->workers.size());
}

void TilePipeline::setBreather(std::function<void()> breathe, std::chrono::milliseconds every)
{
    d->breathe = std::move(breathe);
    d->breatheEvery = every;
}

bool TilePipeline::run(PictureSource &reader, int rows, int columns, const Plan &plan,
                       const Done &done, const BetweenRows &betweenRows, QString *errorText)
{
    const int width = reader.width();
    const Grid grid{rows, columns, {width, reader.height()}};
    const int cellWidth = grid.cellSize().width();
    const int cellHeight = grid.cellSize().height();
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * 3;
    const bool streamed = columns <= kStreamedColumns;
    const int batchRows = streamed
        ? std::min(cellHeight, std::max(16, int(kBatchBytes / std::size_t(stride))))
        : cellHeight;
    // A ring of batches lets the decoder run ahead while an encoder is held
    // up (a few megabytes); a whole row of tiles at a time is decoded into
    // one buffer only. A batch is made when it is first needed, so a
    // picture of a few rows takes no more than they fill.
    std::vector<std::unique_ptr<Batch>> batches(streamed ? kBatchesAhead : 1);
    std::size_t nextBatch = 0;

    // One thread decodes (this one, or the decoding thread while this one
    // waits breathing), which keeps one core busy: the cells go to one
    // worker fewer than there are cores (measured: a worker more only slows
    // the decoder down).
    const int encoders = std::max(1, workerCount() - 1);
    d->breathed = std::chrono::steady_clock::now();
    std::unique_ptr<Band> pending;
    ChannelOrder channels = ChannelOrder::BlueFirst;
    for (int row = 0; row < rows; ++row) {
        std::unique_ptr<Band> band = d->planBand(grid, row, plan, encoders);
        if (row == 0)
            channels = Private::channelsFor(reader, *band);
        for (int y = 0; y < cellHeight; y += batchRows) {
            const int count = std::min(batchRows, cellHeight - y);
            std::unique_ptr<Batch> &slot = batches[nextBatch++ % batches.size()];
            if (!slot) {
                slot = std::make_unique<Batch>();
                slot->pixels = std::make_unique_for_overwrite<unsigned char[]>(
                    std::size_t(stride) * std::size_t(batchRows));
            }
            Batch &batch = *slot;
            d->await(batch.latch);
            if (!d->decode([&] { return reader.readRows(batch.pixels.get(), stride, count); })) {
                if (errorText)
                    *errorText = reader.errorText();
                if (y > 0)
                    d->postAbandon(*band);
                d->await(band->latch);
                d->reportWhenDone(pending.get(), done, betweenRows, true);
                return false;
            }
            d->postBatch(*band, &batch.latch,
                         {.first = batch.pixels.get(),
                          .stride = stride,
                          .count = count,
                          .firstOfCell = y == 0,
                          .lastOfCell = y + count >= cellHeight,
                          .cellWidth = cellWidth,
                          .cellHeight = cellHeight,
                          .channels = channels,
                          .oneSlot = !streamed});
            if (pending && pending->latch.ready()) {
                Private::report(*pending, done, betweenRows, false);
                pending.reset();
                d->breathed = std::chrono::steady_clock::now();
            }
            if (y + count < cellHeight)
                d->breatheIfDue();
        }
        if (pending) {
            d->await(pending->latch);
            Private::report(*pending, done, betweenRows, false);
            d->breathed = std::chrono::steady_clock::now();
        }
        pending = std::move(band);
    }
    // The rows below the grid and the file's end, for damage there.
    d->decode([&] {
        reader.finish();
        return true;
    });
    d->reportWhenDone(pending.get(), done, betweenRows, true);
    return true;
}

void TilePipeline::run(const QImage &picture, int rows, int columns, const Plan &plan,
                       const Done &done, const BetweenRows &betweenRows)
{
    const Grid grid{rows, columns, picture.size()};
    const int cellWidth = grid.cellSize().width();
    const int cellHeight = grid.cellSize().height();
    const std::ptrdiff_t stride = picture.bytesPerLine();
    d->breathed = std::chrono::steady_clock::now();
    std::unique_ptr<Band> pending;
    for (int row = 0; row < rows; ++row) {
        std::unique_ptr<Band> band = d->planBand(grid, row, plan, workerCount());
        d->postBatch(*band, nullptr,
                     {.first = picture.constScanLine(grid.cellRect(row * columns).y()),
                      .stride = stride,
                      .count = cellHeight,
                      .firstOfCell = true,
                      .lastOfCell = true,
                      .cellWidth = cellWidth,
                      .cellHeight = cellHeight,
                      .channels = ChannelOrder::RedFirst, // a loaded picture is 24-bit RGB
                      .oneSlot = true});
        if (pending) {
            d->await(pending->latch);
            Private::report(*pending, done, betweenRows, false);
        }
        pending = std::move(band);
    }
    d->reportWhenDone(pending.get(), done, betweenRows, true);
}

} // namespace tessarine
