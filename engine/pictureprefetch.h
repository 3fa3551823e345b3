#pragma once

// Loading the next picture of the list on a thread of its own while the
// current one is being cut, so that a long list of small pictures keeps both
// cores busy.
//
// Nothing is shown early: the result (the picture, or the loader's failure)
// is only taken at the moment the run would load that picture itself, and
// only when the list still names the same file and the file has not changed
// since; otherwise it is thrown away and the run loads as usual. Only
// pictures of at most kPrefetchPixels are loaded ahead, so memory stays
// bounded whatever the list holds.

#include <QImage>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>

namespace tessarine {

inline constexpr std::int64_t kPrefetchPixels = 16'000'000;

class PicturePrefetch
{
public:
    PicturePrefetch();
    ~PicturePrefetch(); // waits for a load under way
    PicturePrefetch(const PicturePrefetch &) = delete;
    PicturePrefetch &operator=(const PicturePrefetch &) = delete;

    // Starts loading path in the background (drops any earlier result).
    void start(const QString &path);

    // When path is the picture loaded ahead and its file is unchanged: waits
    // for the load, then gives its picture or rethrows its failure, and
    // returns true. Otherwise returns false and the caller loads as usual.
    bool take(const QString &path, QImage &picture);

private:
    struct Job;
    std::unique_ptr<Job> m_job;
};

} // namespace tessarine
