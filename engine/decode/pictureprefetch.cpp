/*
 * Loads pictures ahead of the run on std::async threads and hands each result over only when the
 * run asks for that very path. start queues a Job holding the path, the file's size and
 * modification time, and the future. take always looks at the front of the queue: a matching path
 * waits for the load, checks the file again and gives the picture or rethrows its failure. A
 * mismatch drains and drops the whole queue. Pictures whose header size is unknown or above
 * kPrefetchPixels are never decoded ahead.
 */
#include "engine/decode/pictureprefetch.h"

#include "engine/decode/pictureloader.h"
#include "engine/decode/picturesource.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <chrono>
#include <future>

namespace tessarine {

namespace {

// The picture's size from its header, 0 when it cannot be told.
std::int64_t headerPixels(const QString &path)
{
    try {
        // A format with a decoder of its own is sized by opening its source; any other format is
        // sized by Qt's reader from the header alone.
        if (const std::unique_ptr<PictureSource> source = openPictureSource(path))
            return std::int64_t(source->width()) * source->height();
    } catch (...) {
        // Any failure here only means this picture is not loaded ahead.
        return 0; // the run loads it in its turn and reports why it cannot
    }
    QFile file;
    QImageReader reader;
    setReaderFile(reader, file, path);
    const QSize size = reader.size();
    return size.isValid() ? std::int64_t(size.width()) * size.height() : 0;
}

// A missing or non-regular file keeps the defaults, size -1 and a null date, so two missing files
// compare equal.
struct Stamp
{
    qint64 size = -1;
    QDateTime modified;
    bool operator==(const Stamp &other) const
    {
        return size == other.size && modified == other.modified;
    }
};

Stamp stampOf(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    return {info.size(), info.lastModified()};
}

struct Result
{
    bool loaded = false; // false: left to the run
    LoadedPicture picture;
    std::exception_ptr failure;
};

// Waits for a load, running whileWaiting meanwhile.
template<typename Future>
void waitFor(Future &result, const std::function<void()> &whileWaiting)
{
    using namespace std::chrono_literals;
    // An invalid future belongs to a job whose file was missing at start, so there is nothing to
    // wait for.
    if (!result.valid())
        return;
    if (!whileWaiting) {
        result.wait();
        return;
    }
    // whileWaiting runs once every 25 milliseconds until the load ends.
    while (result.wait_for(25ms) != std::future_status::ready)
        whileWaiting();
}

} // namespace

struct PicturePrefetch::Job
{
    QString path;
    Stamp stamp;
    std::future<Result> result;
};

PicturePrefetch::PicturePrefetch() = default;

PicturePrefetch::~PicturePrefetch()
{
    // Each started load is waited for before its job goes.
    for (auto &job : m_jobs)
        if (job->result.valid())
            job->result.wait();
}

void PicturePrefetch::start(const QString &path)
{
    auto job = std::make_unique<Job>();
    job->path = path;
    job->stamp = stampOf(path);
    if (job->stamp.size >= 0) { // a missing file is reported by the run itself
        // A missing file still gets a job, with no future, so the queue keeps the order of the
        // list.
        job->result = std::async(std::launch::async, [path] {
            Result result;
            const std::int64_t pixels = headerPixels(path);
            // At 4000 x 3000 the picture has 12,000,000 pixels and is loaded ahead. At 4001 x 3000
            // it is over the cap and loaded stays false.
            if (pixels <= 0 || pixels > kPrefetchPixels)
                return result;
            result.loaded = true;
            try {
                result.picture = loadPicture(path);
            } catch (...) {
                result.failure = std::current_exception();
            }
            return result;
        });
    }
    m_jobs.push_back(std::move(job));
}

int PicturePrefetch::pending() const
{
    return int(m_jobs.size());
}

std::optional<LoadedPicture> PicturePrefetch::take(const QString &path,
                                                   const std::function<void()> &whileWaiting)
{
    if (m_jobs.empty())
        return std::nullopt;
    // The run asked for another picture, so every queued load is finished and thrown away.
    if (m_jobs.front()->path != path) {
        for (auto &job : m_jobs)
            waitFor(job->result, whileWaiting);
        m_jobs.clear();
        return std::nullopt;
    }
    std::unique_ptr<Job> job = std::move(m_jobs.front());
    m_jobs.pop_front();
    if (!job->result.valid())
        return std::nullopt;
    waitFor(job->result, whileWaiting);
    Result result = job->result.get();
    // A file that changed after start gives nothing. A failure is rethrown only after this check,
    // so a stale failure is never reported.
    if (!result.loaded || !(stampOf(path) == job->stamp))
        return std::nullopt;
    if (result.failure)
        std::rethrow_exception(result.failure);
    return std::move(result.picture);
}

} // namespace tessarine
