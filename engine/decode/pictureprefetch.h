#pragma once

// Loading the next pictures of the list on threads of their own while the
// current one is being cut, so that a long list of small pictures keeps both
// cores busy.
//
// Nothing is shown early: a result (the picture, or the loader's failure) is
// only taken at the moment the run would load that picture itself, and only
// when the list still names the same file and the file has not changed
// since; otherwise it is thrown away and the run loads as usual. Only
// pictures of at most kPrefetchPixels are loaded ahead, and at most
// kPrefetchDepth at a time, so memory stays bounded whatever the list holds.

#include "engine/decode/pictureloader.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tessarine {

inline constexpr std::int64_t kPrefetchPixels = 12'000'000;
inline constexpr int kPrefetchDepth = 2;

class PicturePrefetch
{
public:
    PicturePrefetch();
    ~PicturePrefetch(); // waits for a load under way
    PicturePrefetch(const PicturePrefetch &) = delete;
    PicturePrefetch &operator=(const PicturePrefetch &) = delete;

    // Starts loading path in the background, after those already started.
    void start(const QString &path);
    // How many loads have been started and not taken.
    int pending() const;

    // When path is the first picture loaded ahead and its file is unchanged:
    // waits for the load, then gives what loadPicture gave or rethrows its
    // failure. Otherwise drops every load ahead (the list has changed) and
    // gives nothing: the caller loads as usual. While it waits, whileWaiting
    // (when given) runs every few hundredths of a second.
    std::optional<LoadedPicture> take(const QString &path,
                                      const std::function<void()> &whileWaiting = {});

private:
    struct Job;
    std::deque<std::unique_ptr<Job>> m_jobs;
};

} // namespace tessarine
