#include "engine/stream/tilepipeline.h"

#include "engine/pngtile.h"
#include "engine/stream/picturesource.h"
#include "engine/tileencoder.h"
#include "engine/tilewriters.h"
#include "engine/webptile.h"

#include <QThread>

#include <algorithm>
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

Failure jpegStatusFailure(int status)
{
    return Failure(ErrorNumber::InvalidProcedureCall,
                   QStringLiteral("Cannot save the image. GDI+ Error:") + QString::number(status));
}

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
    bool rgb = false; // red, green, blue (a loaded picture), else blue first
    bool oneSlot = false; // whole cells, one after the other on one encoder
};

struct Batch
{
    std::unique_ptr<unsigned char[]> pixels; // left uninitialised: the decoder fills it
    Latch latch;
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
        std::vector<std::unique_ptr<JpegCellEncoder>> jpeg;
        std::vector<std::unique_ptr<BmpCellWriter>> bmp;
        std::vector<std::unique_ptr<PngCellEncoder>> png;
        std::vector<std::unique_ptr<WebpCellEncoder>> webp;
    };

    // Runs action on the encoder that holds a JPEG, PNG or WebP cell (begun
    // already); the encoders share these calls, not their begin().
    template<typename Action>
    static decltype(auto) withEncoder(Worker &worker, const Cell &cell, Action &&action)
    {
        const std::size_t slot = std::size_t(cell.slot);
        switch (cell.order.format) {
        case TileFormat::Png: return action(*worker.png[slot]);
        case TileFormat::Webp: return action(*worker.webp[slot]);
        case TileFormat::Jpeg:
        case TileFormat::Bmp: break;
        }
        return action(*worker.jpeg[slot]);
    }

    // The encoder in a worker's slot, made on first use.
    template<typename Encoder>
    static Encoder &slotted(std::vector<std::unique_ptr<Encoder>> &encoders, std::size_t slot)
    {
        if (encoders.size() <= slot)
            encoders.resize(slot + 1);
        if (!encoders[slot])
            encoders[slot] = std::make_unique<Encoder>();
        return *encoders[slot];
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
        if (!decoder.thread.joinable())
            decoder.thread = std::thread([this] { loop(decoder); });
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
        Worker &worker = *workers[std::size_t(index)];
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
                begin(worker, cell, rows.cellWidth, rows.cellHeight, rows.rgb);
            if (cell.active)
                add(worker, cell, rows.first + std::ptrdiff_t(cell.x) * 3, rows.stride, rows.count);
            if (rows.lastOfCell)
                finish(worker, cell);
        }
    }

    static void begin(Worker &worker, Cell &cell, int width, int height, bool rgb)
    {
        cell.active = false;
        if (cell.order.failure) {
            cell.outcome = cell.order.failure;
            return;
        }
        const std::size_t slot = std::size_t(cell.slot);
        const QByteArray &iccProfile = cell.order.iccProfile; // empty: none
        if (cell.order.format == TileFormat::Png) {
            cell.active = slotted(worker.png, slot).begin(width, height, rgb, iccProfile);
        } else if (cell.order.format == TileFormat::Webp) {
            cell.active = slotted(worker.webp, slot)
                              .begin(width, height, cell.order.quality, rgb, iccProfile);
        } else if (cell.order.format == TileFormat::Bmp) {
            if (worker.bmp.size() <= slot)
                worker.bmp.resize(slot + 1);
            if (!worker.bmp[slot])
                worker.bmp[slot] = std::make_unique<BmpCellWriter>();
            try {
                worker.bmp[slot]->begin(cell.order.path, width, height, rgb);
                cell.active = true;
            } catch (const Failure &failure) {
                cell.outcome = failure;
            }
        } else {
            if (worker.jpeg.size() <= slot)
                worker.jpeg.resize(slot + 1);
            if (!worker.jpeg[slot])
                worker.jpeg[slot] = std::make_unique<JpegCellEncoder>();
            cell.active = worker.jpeg[slot]->begin(width, height, cell.order.quality, rgb,
                                                   iccProfile);
        }
        if (!cell.active && !cell.outcome)
            cell.outcome = jpegStatusFailure(JpegStatus::EncoderFailed);
    }

    static void add(Worker &worker, Cell &cell, const unsigned char *first, std::ptrdiff_t stride,
                    int count)
    {
        bool added = true;
        if (cell.order.format == TileFormat::Bmp)
            worker.bmp[std::size_t(cell.slot)]->addRows(first, stride, count);
        else
            added = withEncoder(
                worker, cell, [&](auto &encoder) { return encoder.addRows(first, stride, count); });
        if (!added) {
            cell.active = false;
            cell.outcome = jpegStatusFailure(JpegStatus::EncoderFailed);
        }
    }

    static void finish(Worker &worker, Cell &cell)
    {
        if (!cell.active)
            return;
        cell.active = false;
        if (cell.order.format == TileFormat::Bmp) {
            try {
                worker.bmp[std::size_t(cell.slot)]->finish();
            } catch (const Failure &failure) {
                cell.outcome = failure;
            }
            return;
        }
        // JPEG, PNG and WebP tiles are encoded in memory, then written whole.
        const QByteArray *bytes = withEncoder(worker, cell, [](auto &encoder) {
            return encoder.finish() ? &encoder.bytes() : nullptr;
        });
        if (!bytes) {
            cell.outcome = jpegStatusFailure(JpegStatus::EncoderFailed);
            return;
        }
        try {
            writeFileQuickly(cell.order.path, *bytes);
        } catch (const Failure &) {
            cell.outcome = jpegStatusFailure(JpegStatus::FileError);
        }
    }

    static void abandon(Worker &worker, Cell &cell)
    {
        if (!cell.active)
            return;
        cell.active = false;
        if (cell.order.format == TileFormat::Bmp)
            worker.bmp[std::size_t(cell.slot)]->abandon();
        else
            withEncoder(worker, cell, [](auto &encoder) { encoder.abandon(); });
    }

    // Plans a row of tiles and shares its cells out among the first `count`
    // workers.
    std::unique_ptr<Band> planBand(int row, int columns, int cellWidth, const Plan &plan, int count)
    {
        auto band = std::make_unique<Band>();
        band->cells.resize(std::size_t(columns));
        for (int j = 0; j < columns; ++j)
            band->cells[std::size_t(j)].order = plan(row * columns + j);
        // PNG and WebP cells take far longer to encode than their rows to
        // decode: they are shared out among every worker.
        for (const Cell &cell : band->cells)
            if (cell.order.format == TileFormat::Png || cell.order.format == TileFormat::Webp)
                count = int(workers.size());
        std::vector<int> used(workers.size(), 0);
        for (int j = 0; j < columns; ++j) {
            Cell &cell = band->cells[std::size_t(j)];
            cell.tile = row * columns + j;
            cell.x = j * cellWidth;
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

    void postAbandon(Band &band)
    {
        const std::vector<int> busy = busyWorkers(band);
        band.latch.add(int(busy.size()));
        for (int index : busy) {
            Worker *worker = workers[std::size_t(index)].get();
            post(index, [=, &band] {
                for (Cell &cell : band.cells)
                    if (cell.worker == index)
                        abandon(*worker, cell);
                band.latch.arrive();
            });
        }
    }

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

    // Hands the band's outcomes over in reading order; then, unless it was
    // the last row of tiles, lets the caller breathe.
    static void report(Band &band, const Done &done, const BetweenRows &betweenRows, bool last)
    {
        for (const Cell &cell : band.cells)
            done(cell.tile, cell.outcome);
        if (betweenRows && !last)
            betweenRows();
    }

    std::vector<std::unique_ptr<Worker>> workers;
    Worker decoder; // started at the first call that waits breathing
    std::function<void()> breathe;
    std::chrono::milliseconds breatheEvery{25};
    std::chrono::steady_clock::time_point breathed;
};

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
    const int cellWidth = width / columns;
    const int cellHeight = reader.height() / rows;
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * 3;
    const bool streamed = columns <= kStreamedColumns;
    const int batchRows = streamed
        ? std::min(cellHeight, std::max(16, int(kBatchBytes / std::size_t(stride))))
        : cellHeight;
    // A ring of batches lets the decoder run ahead while an encoder is held
    // up (a few megabytes); a whole row of tiles at a time is decoded into
    // one buffer only.
    std::vector<std::unique_ptr<Batch>> batches(streamed ? kBatchesAhead : 1);
    for (auto &batch : batches) {
        batch = std::make_unique<Batch>();
        batch->pixels = std::make_unique_for_overwrite<unsigned char[]>(std::size_t(stride)
                                                                        * std::size_t(batchRows));
    }
    std::size_t nextBatch = 0;

    // One thread decodes (this one, or the decoding thread while this one
    // waits breathing), which keeps one core busy: the cells go to one
    // worker fewer than there are cores (measured: a worker more only slows
    // the decoder down).
    const int encoders = std::max(1, workerCount() - 1);
    d->breathed = std::chrono::steady_clock::now();
    std::unique_ptr<Band> pending;
    bool rgb = false; // rows red first, when no BMP writer is among the readers
    for (int row = 0; row < rows; ++row) {
        std::unique_ptr<Band> band = d->planBand(row, columns, cellWidth, plan, encoders);
        if (row == 0)
            rgb = std::none_of(
                      band->cells.begin(), band->cells.end(),
                      [](const Cell &cell) { return cell.order.format == TileFormat::Bmp; })
                && reader.decodeRedFirst();
        for (int y = 0; y < cellHeight; y += batchRows) {
            const int count = std::min(batchRows, cellHeight - y);
            Batch &batch = *batches[nextBatch++ % batches.size()];
            d->await(batch.latch);
            if (!d->decode([&] { return reader.readRows(batch.pixels.get(), stride, count); })) {
                if (errorText)
                    *errorText = reader.errorText();
                if (y > 0)
                    d->postAbandon(*band);
                d->await(band->latch);
                if (pending) {
                    d->await(pending->latch);
                    Private::report(*pending, done, betweenRows, true);
                }
                return false;
            }
            d->postBatch(*band, &batch.latch,
                         {batch.pixels.get(), stride, count, y == 0, y + count >= cellHeight,
                          cellWidth, cellHeight, rgb, !streamed});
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
    if (pending) {
        d->await(pending->latch);
        Private::report(*pending, done, betweenRows, true);
    }
    return true;
}

void TilePipeline::run(const QImage &picture, int rows, int columns, const Plan &plan,
                       const Done &done, const BetweenRows &betweenRows)
{
    const int cellWidth = picture.width() / columns;
    const int cellHeight = picture.height() / rows;
    const std::ptrdiff_t stride = picture.bytesPerLine();
    d->breathed = std::chrono::steady_clock::now();
    std::unique_ptr<Band> pending;
    for (int row = 0; row < rows; ++row) {
        std::unique_ptr<Band> band = d->planBand(row, columns, cellWidth, plan, workerCount());
        d->postBatch(*band, nullptr,
                     {picture.constScanLine(row * cellHeight), stride, cellHeight, true, true,
                      cellWidth, cellHeight, true, true});
        if (pending) {
            d->await(pending->latch);
            Private::report(*pending, done, betweenRows, false);
        }
        pending = std::move(band);
    }
    if (pending) {
        d->await(pending->latch);
        Private::report(*pending, done, betweenRows, true);
    }
}

} // namespace tessarine
