#pragma once

// Saving the tiles of one picture on every core, a row of tiles at a time.
//
// The calling thread decodes (or has the pipeline's decoding thread decode,
// see setBreather; or, for a picture already in memory, points at) a few
// rows at a time and hands them to a small fixed set of worker threads; each
// worker keeps its own encoders for the whole run and writes each tile as
// soon as its last row is encoded. Everything the run shows or asks its host
// happens on the calling thread and in tile order: `plan` is asked for each
// tile of a row of tiles before its rows are decoded, `done` hears the
// outcome of each tile in reading order, and `betweenRows` runs after every
// row of tiles that is done but the last (the run lets the window breathe
// there). A row of tiles is planned while the one before it is still being
// saved, so `plan` for row r + 1 may come before `done` for row r. The files
// and their bytes do not depend on the number of workers.
//
// Memory: a few batches of rows of the picture's width, whatever its height.

#include "core/errortrap.h"
#include "engine/tileformat.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tessarine {

class PictureSource;

// What the run decided for one tile before it is saved.
struct TileOrder
{
    TileFormat format = TileFormat::Jpeg;
    QString path;
    std::uint8_t quality = 0;
    // The colour profile the tile carries (the picture's), or empty.
    QByteArray iccProfile;
    // A failure met while deciding (the path or the quality could not be
    // had): the tile is not encoded and this is its outcome.
    std::optional<Failure> failure;
};

class TilePipeline
{
public:
    // workers <= 0: as many as the machine has cores (TESSARINE_THREADS in
    // the environment overrides, for measuring).
    explicit TilePipeline(int workers = 0);
    ~TilePipeline();
    TilePipeline(const TilePipeline &) = delete;
    TilePipeline &operator=(const TilePipeline &) = delete;

    int workerCount() const;

    // Lets the window breathe while a picture is cut: called at most once per
    // `every` while this thread waits for the decoder or the encoders, and
    // between batches of rows of a tall row of tiles, so the window goes on
    // with its events however long one call into a decoder takes. With a
    // breather the source is read on a decoding thread of the pipeline (one
    // call at a time, never two at once); without one, on the calling thread.
    void setBreather(std::function<void()> breathe,
                     std::chrono::milliseconds every = std::chrono::milliseconds(25));

    using Plan = std::function<TileOrder(int tile)>;
    using Done = std::function<void(int tile, const std::optional<Failure> &outcome)>;
    using BetweenRows = std::function<void()>;

    // Cuts the picture the source is open on into rows x columns cells. False
    // when decoding failed before the last tile (errorText says why); the
    // tiles already done have been reported through `done`. On true the
    // source has read the file to its end (its damageText() tells of damage
    // that was decoded past) and is closed.
    bool run(PictureSource &source, int rows, int columns, const Plan &plan, const Done &done,
             const BetweenRows &betweenRows, QString *errorText);

    // The same for a source whose orientation turns or mirrors the picture
    // (orientation() 2 to 8), cut as it is shown, at most kMostTurnedTiles
    // tiles. The tiles that the same stored rows are shown in (a column of
    // tiles of a picture turned a quarter, a row of tiles of one turned upside
    // down or mirrored) are encoded as soon as those rows are decoded, while
    // the decoder goes on; they are written, and `done` hears of them, once
    // the whole picture has decoded. A picture that fails part-way leaves no
    // tile and `done` is never called, as when it is loaded whole. `plan` is
    // asked for every tile, in tile order, before the first row is decoded.
    bool runTurned(PictureSource &source, int rows, int columns, const Plan &plan, const Done &done,
                   const BetweenRows &betweenRows, QString *errorText);
    // More tiles than this are held open at once only in a picture loaded
    // whole (each open tile keeps an encoder and its bytes).
    static constexpr int kMostTurnedTiles = 128;

    // The same for a decoded picture (24-bit RGB, as the loader gives it).
    void run(const QImage &picture, int rows, int columns, const Plan &plan, const Done &done,
             const BetweenRows &betweenRows);

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace tessarine
