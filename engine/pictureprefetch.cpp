/*
 * Loads one picture ahead on a background thread and hands it over only when a later request names
 * the same path and the file's size and modification time are unchanged. start waits for any
 * earlier load and records the file's stamp, then launches a task that reads only the header first
 * and decodes only when the pixel count is known and at most kPrefetchPixels. take moves the job
 * out, so each job is consumed once. It then blocks on the task and either gives the picture,
 * rethrows the loader's exception, or returns false. The destructor waits for a load still under
 * way.
 */
#include "pictureprefetch.h"

#include "jpegbands.h"
#include "pictureloader.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>

#include <future>

namespace tessarine {

namespace {

// The picture's size from its header, 0 when it cannot be told.
std::int64_t headerPixels(const QString &path)
{
    // The JPEG band reader is tried first, then QImageReader, which reports the size without
    // decoding the pixels. The product is taken in 64 bits: 4000 x 3000 gives 12,000,000, under
    // the limit, while 5000 x 4000 gives 20,000,000 and is left to the run.
    int width = 0, height = 0;
    if (JpegBandReader::readSize(path, width, height))
        return std::int64_t(width) * height;
    QImageReader reader(path);
    const QSize size = reader.size();
    return size.isValid() ? std::int64_t(size.width()) * size.height() : 0;
}

// A size of -1, the default, marks a path that is not a regular file.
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
    // A missing path or a folder gives the default stamp, which start takes as the sign to drop
    // the job.
    if (!info.isFile())
        return {};
    return {info.size(), info.lastModified()};
}

struct Result
{
    bool loaded = false; // false: left to the run
    QImage picture;
    // The loader's exception is kept so it can cross to the caller's thread and be rethrown there
    // by take.
    std::exception_ptr failure;
};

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
    if (m_job && m_job->result.valid())
        m_job->result.wait();
}

void PicturePrefetch::start(const QString &path)
{
    // The earlier load is finished and its result dropped before the new job replaces it.
    if (m_job && m_job->result.valid())
        m_job->result.wait();
    m_job = std::make_unique<Job>();
    m_job->path = path;
    m_job->stamp = stampOf(path);
    if (m_job->stamp.size < 0) {
        m_job.reset(); // a missing file is reported by the run itself
        return;
    }
    m_job->result = std::async(std::launch::async, [path] {
        Result result;
        const std::int64_t pixels = headerPixels(path);
        // An unreadable header also ends here, with loaded still false, so take returns false and
        // the run loads the picture itself.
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

bool PicturePrefetch::take(const QString &path, QImage &picture)
{
    if (!m_job)
        return false;
    // The job leaves m_job whether it matches or not, so a second take without a new start returns
    // false.
    std::unique_ptr<Job> job = std::move(m_job);
    Result result = job->result.get();
    // The stamp is compared again at take time, so a file rewritten under the same path since
    // start has its early copy thrown away.
    if (!result.loaded || job->path != path || !(stampOf(path) == job->stamp))
        return false;
    // The failure is rethrown only after the path and stamp match, so it is reported against the
    // right file.
    if (result.failure)
        std::rethrow_exception(result.failure);
    picture = std::move(result.picture);
    return true;
}

} // namespace tessarine
