#include "engine/split/splitrun.h"

#include "core/paths.h"
#include "engine/decode/pictureloader.h"
#include "engine/decode/picturemeta.h"
#include "engine/decode/pictureprefetch.h"
#include "engine/decode/picturesource.h"
#include "engine/split/grid.h"
#include "engine/split/html5page.h"
#include "engine/split/htmlpage.h"
#include "engine/split/options.h"
#include "engine/split/tilenaming.h"
#include "engine/split/tilepipeline.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace tessarine {

namespace {

// The checks' messages and the run's fixed texts.
namespace Text {
inline constexpr char NoFiles[] = "No files added.";
inline constexpr char NoFolder[] = "Folder does not exist. Please select another folder.";
inline constexpr char ReadOnlyFolder[] =
    "Files cannot be created in this folder. Please select another folder.";
inline constexpr char BadRows[] = "You must enter a valid row number.";
inline constexpr char BadColumns[] = "You must enter a valid column number.";
inline constexpr char Processing[] = "Processing: ";
inline constexpr char ProgressIdle[] = "Progress Bar";
inline constexpr char Done[] = "Done.";
} // namespace Text

// A row or column text passes its check when its value is above 0 and does
// not round to 0: the grid uses the rounded count.
bool validCount(const QString &text)
{
    const double value = numericValue(text);
    return value > 0 && roundHalfEven(value) >= 1;
}

// The percentage shown before image `index`: the integer part of
// index / count * 100.
int percentage(int index, int count)
{
    if (count <= 0)
        return 100;
    const double value = std::floor(double(index) / double(count) * 100.0);
    return value > 100 ? 100 : int(value);
}

// A table row's start and end; an html5 page has none.
QLatin1String rowStart(PageStyle style)
{
    return QLatin1String(style == PageStyle::Table ? Page::RowStart : "");
}

QLatin1String rowEnd(PageStyle style)
{
    return QLatin1String(style == PageStyle::Table ? Page::RowEnd : "");
}

// One run of the command. Step numbers are the ones the error report shows.
class SplitRun
{
public:
    explicit SplitRun(SplitHost &host)
        : m_host(host)
        , m_trap(QLatin1String(Location::StartSplitting), host)
    {
    }

    SplitOutcome run();

private:
    bool checksPass();
    void prepareGrid();
    void processImage(int index);
    bool streams(const PictureSource &source, const QString &path) const;
    bool loadSource(int index, const QString &path, std::unique_ptr<PictureSource> &stream,
                    QString &damage);
    LoadedPicture loadAside(const QString &path);
    void prefetch(int index);
    bool nameTaken(const QString &path, const QString &baseName);
    void writeTilesAndPage(const QString &path, const QString &baseName, PictureSource *stream,
                           QString damage);
    void reportPicture(const char *verdict, const QString &path, const QString &reason,
                       const char *tail = "");

    // What the run decided for one tile before it was saved.
    struct Decision
    {
        bool bmp = true;
        TileFormat format = TileFormat::Bmp;
        std::exception_ptr formatFailure;
        QString path; // where the tile is saved, named by its page cell
    };
    // The image being cut: its page as it grows, and the tiles' decisions.
    struct Image
    {
        QString baseName;
        QString page;
        int column = 1;
        bool relative = false; // cells name their tiles by file name alone
        PageStyle style = PageStyle::Table;
        Html5Page::Picture shown; // what an html5 page shows
        std::vector<Decision> decisions;
    };
    bool startPage(const PictureSource *reader);
    QString pageCellOf(int tile, const QString &extension) const;
    bool cutTiles(const QString &path, PictureSource *reader, QString &damage);
    QString tileReference(int tile, const QString &extension) const;
    TileOrder planTile(int tile);
    void reportTile(int tile, const std::optional<Failure> &outcome);
    void appendCell(int tile, const QString &extension);
    TilePipeline &pipeline();
    void complete();

    SplitHost &m_host;
    ErrorTrap m_trap;
    TileCutter m_cutter;
    // Rows and columns as the grid uses them: rounded once at steps 112 and
    // 114, and then used for the tile count and the table rows as well.
    int m_rows = 0;
    int m_columns = 0;
    bool m_gridValid = false;
    int m_bound = 0;
    // The worker threads that save tiles, kept for the whole run.
    std::unique_ptr<TilePipeline> m_pipeline;
    PicturePrefetch m_prefetch;
    int m_nextPrefetch = 0; // the next list position to load ahead
    Image m_image; // the image being cut
    // The colour profile of the picture being cut, or empty: every JPEG, PNG
    // and WebP tile of it carries it (TileOrder::iccProfile).
    QByteArray m_iccProfile;
    // Which picture this run has cut under each page path so far.
    QHash<QString, QString> m_cutUnder;
    QString m_nameClaimed; // the page path the image being cut added to it, if any
};

SplitOutcome SplitRun::run()
{
    if (!checksPass())
        return {false, m_trap.failureCount()};
    prepareGrid();
    int bound = 0;
    m_trap.step(118, [&] { bound = m_host.count(); });
    m_bound = bound;
    for (int index = 1; index <= bound; ++index)
        processImage(index);
    complete();
    return {true, m_trap.failureCount()};
}

bool SplitRun::checksPass()
{
    const auto refuse = [&](int step, const char *message) {
        m_trap.step(step, [&] { m_host.showMessage(QLatin1String(message)); });
        return false;
    };
    if (!m_trap.test(100, [&] { return m_host.count() >= 1; }))
        return refuse(216, Text::NoFiles);
    if (!m_trap.test(102, [&] { return IsExistingFolder(m_host.outputFolderText()); }))
        return refuse(214, Text::NoFolder);
    // A folder that exists but takes no new file would fail every tile and
    // page of the run, each with a report of its own: one message instead.
    if (!m_trap.test(102, [&] { return CanCreateFileIn(m_host.outputFolderText()); }))
        return refuse(214, Text::ReadOnlyFolder);
    if (!m_trap.test(104, [&] { return validCount(m_host.rowsText()); }))
        return refuse(212, Text::BadRows);
    if (!m_trap.test(106, [&] { return validCount(m_host.columnsText()); }))
        return refuse(210, Text::BadColumns);
    return m_host.acceptOptions();
}

void SplitRun::prepareGrid()
{
    m_trap.step(108, [&] { m_host.setBusy(true); });
    const bool rowsSet = m_trap.step(112, [&] {
        m_rows = gridCount(numericValue(m_host.rowsText()));
        m_cutter.setRows(m_rows);
    });
    const bool columnsSet = m_trap.step(114, [&] {
        m_columns = gridCount(numericValue(m_host.columnsText()));
        m_cutter.setColumns(m_columns);
    });
    // A count that did not fit has been reported; no image is cut with it.
    m_gridValid = rowsSet && columnsSet && m_rows > 0 && m_columns > 0;
}

void SplitRun::processImage(int index)
{
    QString path;
    if (!m_trap.step(120, [&] { path = m_host.rowText(index); }))
        return; // no path to work on
    m_trap.step(120, [&] {
        m_host.setProgress(percentage(index, m_host.count()),
                           QLatin1String(Text::Processing) + FileNameOfPath(path));
    });
    m_trap.step(120, [&] { m_host.processEvents(); });
    m_trap.step(120, [&] { m_host.setBusy(true); });
    if (!m_gridValid)
        return;

    QString fileName;
    QString baseName;
    m_trap.step(122, [&] { fileName = FileNameOfPath(path); });
    m_trap.step(126, [&] { baseName = baseNameOfPath(fileName); });
    std::unique_ptr<PictureSource> stream;
    QString damage;
    if (!loadSource(index, path, stream, damage))
        return; // reported at step 128: no tiles, no page for this image
    if (nameTaken(path, baseName))
        return; // reported: the earlier picture's tiles and page stay
    writeTilesAndPage(path, baseName, stream.get(), damage);
}

// Two pictures of one run with the same base name (a/IMG_0001.JPG and
// b/IMG_0001.JPG, as two cameras name them) would be cut into the same tile
// and page names, the later replacing the earlier without a word. The later
// one is not cut: it fails where its first tile would be saved (step 144 or
// 148, as the format test of step 142 goes), and the report names both
// files. A file listed twice is cut again as before: nothing is lost.
bool SplitRun::nameTaken(const QString &path, const QString &baseName)
{
    QString key;
    try {
        key = pagePath(m_host.outputFolderText(), baseName);
    } catch (...) {
        return false; // the steps that read the folder report it
    }
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
    key = key.toCaseFolded(); // their file systems mostly ignore case
#endif
    m_nameClaimed.clear();
    const auto earlier = m_cutUnder.constFind(key);
    if (earlier == m_cutUnder.cend()) {
        m_cutUnder.insert(key, path);
        m_nameClaimed = key;
        return false;
    }
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (*earlier == path
        || (!canonical.isEmpty() && canonical == QFileInfo(*earlier).canonicalFilePath()))
        return false;
    const bool bmp = m_trap.test(142, [&] { return m_host.tileFormat() == TileFormat::Bmp; });
    m_trap.report(bmp ? 144 : 148,
                  Failure(ErrorNumber::FileAlreadyExists,
                          QStringLiteral("Name already used: %1 (its tiles and page %2.htm would "
                                         "replace those of %3, split earlier in this run); it was "
                                         "not split: rename one of the two files")
                              .arg(path, baseName, *earlier)));
    return true;
}

// Keeps the images after list position index loading ahead of their turn.
// The run takes a result only if that row still names the same file then.
void SplitRun::prefetch(int index)
{
    if (m_prefetch.pending() == 0)
        m_nextPrefetch = index + 1; // nothing ahead (or it was all dropped)
    m_nextPrefetch = std::max(m_nextPrefetch, index + 1);
    while (m_nextPrefetch <= std::min(index + kPrefetchDepth, m_bound)) {
        QString next;
        try {
            next = m_host.rowText(m_nextPrefetch);
        } catch (...) {
            // Nothing loaded ahead for that row; it is read again in its turn.
        }
        m_prefetch.start(next);
        ++m_nextPrefetch;
    }
}

TilePipeline &SplitRun::pipeline()
{
    if (!m_pipeline) {
        m_pipeline = std::make_unique<TilePipeline>();
        // A tall row of tiles lets the window breathe while it is decoded.
        m_pipeline->setBreather([this] { m_trap.step(190, [&] { m_host.processEvents(); }); });
    }
    return *m_pipeline;
}

// A picture with a source of its own (JPEG, PNG, GIF) is decoded a row of
// tiles at a time while its tiles are saved (the same pixels, in memory for
// a few rows only); any other picture, and one too small for the grid, is
// loaded whole, when it is small perhaps already while the previous image
// was being cut.
bool SplitRun::loadSource(int index, const QString &path, std::unique_ptr<PictureSource> &stream,
                          QString &damage)
{
    stream.reset();
    damage.clear();
    m_iccProfile.clear();
    return m_trap.step(128, [&] {
        std::optional<LoadedPicture> loaded;
        std::exception_ptr loadFailure;
        try {
            loaded = m_prefetch.take(path, [this] { m_host.processEvents(); });
        } catch (...) {
            loadFailure = std::current_exception();
        }
        prefetch(index);
        if (loadFailure)
            std::rethrow_exception(loadFailure);
        if (!loaded) {
            std::unique_ptr<PictureSource> source = openPictureSource(path);
            if (source && streams(*source, path)) {
                m_iccProfile = source->iccProfile();
                stream = std::move(source);
                m_cutter = TileCutter(); // lets go of the previous picture
                m_cutter.setRows(m_rows);
                m_cutter.setColumns(m_columns);
                return;
            }
            source.reset();
            loaded = loadAside(path);
        }
        damage = loaded->damage;
        m_iccProfile = loaded->iccProfile;
        try {
            m_cutter.setSourcePicture(loaded->picture);
        } catch (const Failure &failure) {
            // The cutter does not know the file; the report must name it.
            throw Failure(failure.number(), path + QStringLiteral(": ") + failure.description());
        }
    });
}

// Whether the picture is cut as it is decoded: one as stored, or a turned
// one (its grid counted on the picture as shown) of few enough tiles; any
// other is loaded whole. Throws as the loader would for a turned picture
// too large to be held whole.
bool SplitRun::streams(const PictureSource &source, const QString &path) const
{
    const int orientation = source.orientation();
    const QSize shown = shownSize(source.width(), source.height(), orientation);
    if (shown.width() < m_columns || shown.height() < m_rows)
        return false;
    if (orientation == 1)
        return true;
    if (qint64(m_rows) * m_columns > TilePipeline::kMostTurnedTiles)
        return false;
    checkWholeSize(path, shown.width(), shown.height(), QImage::Format_RGB888);
    return true;
}

// Loads the picture on a thread of its own; should that take a while (a
// large picture in a format Qt's readers decode whole, a turned one), the
// window goes on with its events every 25 ms meanwhile.
LoadedPicture SplitRun::loadAside(const QString &path)
{
    using namespace std::chrono_literals;
    auto loading = std::async(std::launch::async, [path] { return loadPicture(path); });
    while (loading.wait_for(25ms) != std::future_status::ready)
        m_host.processEvents();
    return loading.get();
}

// Every report about the picture itself comes from here, at step 128:
// "<verdict>: <path> (<reason>)<tail>".
void SplitRun::reportPicture(const char *verdict, const QString &path, const QString &reason,
                             const char *tail)
{
    m_trap.step(128, [&] {
        throw Failure(ErrorNumber::InvalidPicture,
                      QLatin1String(verdict) + QStringLiteral(": ") + path + QStringLiteral(" (")
                          + reason + QLatin1Char(')') + QLatin1String(tail));
    });
}

// Steps 130 to 194: every tile of the current source, then the page. A
// damaged picture that decoded all the same (damage says how; a streamed
// picture tells while it is read) is cut as decoded, and then reported once
// at step 128, naming the file and the damage.
void SplitRun::writeTilesAndPage(const QString &path, const QString &baseName,
                                 PictureSource *reader, QString damage)
{
    m_image = Image();
    m_image.baseName = baseName;
    m_image.relative = m_host.relativeReferences();
    if (!startPage(reader) || !cutTiles(path, reader, damage))
        return;
    m_trap.step(192, [&] {
        m_image.page += QLatin1String(m_image.style == PageStyle::Html5 ? Html5Page::Tail
                                                                        : Page::Tail);
    });
    m_trap.step(194, [&] {
        WriteTextFile(pagePath(m_host.outputFolderText(), baseName), m_image.page,
                      [&] { m_host.processEvents(); });
    });
    if (!damage.isEmpty())
        reportPicture("Damaged picture", path, damage, "; its tiles show what could be decoded");
}

// Steps 130 to 138: the page's head and the tile count. False when the
// count does not fit (reported): the image is skipped. An html5 page has no
// table rows: its grid places the tiles.
bool SplitRun::startPage(const PictureSource *reader)
{
    Image &image = m_image;
    int lastTile = -1;
    m_trap.step(130, [&] {
        image.style = m_host.pageStyle();
        if (image.style == PageStyle::Table) {
            image.page = QLatin1String(Page::Head);
            return;
        }
        const QSize size = reader
            ? shownSize(reader->width(), reader->height(), reader->orientation())
            : m_cutter.sourcePicture().size();
        image.shown = {m_rows, m_columns, QSize(size.width() / m_columns, size.height() / m_rows),
                       m_host.altText()};
        if (image.shown.alt.isEmpty())
            image.shown.alt = image.baseName;
        image.page = Html5Page::head(image.shown);
    });
    m_trap.step(134, [&] { image.column = 1; });
    m_trap.step(136, [&] { image.page += rowStart(image.style); });
    if (!m_trap.step(138, [&] { lastTile = gridCount(double(m_rows) * m_columns - 1); }))
        return false;
    image.decisions.assign(std::size_t(lastTile) + 1, Decision());
    return true;
}

// Every tile, saved on the pipeline's workers. False when a streamed
// picture turned out past decoding part-way (reported as the loader reports
// it; no page is written).
bool SplitRun::cutTiles(const QString &path, PictureSource *reader, QString &damage)
{
    const auto plan = [this](int tile) { return planTile(tile); };
    const auto done = [this](int tile, const std::optional<Failure> &outcome) {
        reportTile(tile, outcome);
    };
    // The window may repaint after every row of tiles of a long picture.
    const auto betweenRows = [&] { m_trap.step(190, [&] { m_host.processEvents(); }); };
    if (!reader) {
        pipeline().run(m_cutter.sourcePicture(), m_rows, m_columns, plan, done, betweenRows);
        return true;
    }
    QString error;
    if (reader->orientation() != 1) {
        if (!pipeline().runTurned(*reader, m_rows, m_columns, plan, done, betweenRows, &error)) {
            // As a turned picture that failed to load whole: no tile, and its
            // name is free for a later picture.
            reportPicture("Invalid picture", path, error);
            m_cutUnder.remove(m_nameClaimed);
            return false;
        }
    } else if (!pipeline().run(*reader, m_rows, m_columns, plan, done, betweenRows, &error)) {
        reportPicture("Invalid picture", path, error);
        return false;
    }
    damage = reader->damageText();
    return true;
}

QString SplitRun::tileReference(int tile, const QString &extension) const
{
    return tilePath(m_host.outputFolderText(), m_image.baseName, tile + 1, extension);
}

// The steps of each tile come in two halves. What steps 142 to 148 read
// (format, tile path, quality) is read here in tile order just before the
// tile's row of tiles is decoded; the tile is then saved on a worker thread,
// and its report and page cell (steps 142 to 164) come in tile order once it
// is saved, as if it had been saved in place.
TileOrder SplitRun::planTile(int tile)
{
    Decision &decision = m_image.decisions[std::size_t(tile)];
    try {
        decision.format = m_host.tileFormat();
        decision.bmp = decision.format == TileFormat::Bmp;
    } catch (...) {
        decision.formatFailure = std::current_exception(); // a failed test takes its branch
    }
    TileOrder order;
    order.format = decision.format;
    try {
        // Path first, then quality, so the first failure is the one reported.
        order.path = tileReference(tile, QLatin1String(tileExtension(decision.format)));
        decision.path = order.path;
        if (takesQuality(decision.format))
            order.quality = qualityByte(m_host.qualityText());
        if (decision.format != TileFormat::Bmp)
            order.iccProfile = m_iccProfile; // BMP tiles carry none
    } catch (const Failure &failure) {
        order.failure = failure; // not saved; reported at the save's step
    } catch (const std::exception &other) {
        order.failure = ErrorTrap::fromStd(other);
    }
    return order;
}

// Steps 142 to 164 of a tile that has been saved (or failed to be).
void SplitRun::reportTile(int tile, const std::optional<Failure> &outcome)
{
    const Decision &decision = m_image.decisions[std::size_t(tile)];
    // A failure met while planning the tile (its path or quality could not be
    // had) or while saving it on a worker is its outcome, reported under the
    // save's step.
    const auto save = [&](int step) {
        if (outcome)
            m_trap.report(step, *outcome);
        else
            m_trap.step(step, [] {});
    };
    QString extension;
    if (m_trap.test(142, [&] {
            if (decision.formatFailure)
                std::rethrow_exception(decision.formatFailure);
            return decision.bmp;
        })) {
        save(144);
        m_trap.step(146, [&] { extension = QLatin1String(BmpExtension); });
    } else {
        save(148);
        m_trap.step(150, [&] { extension = QLatin1String(tileExtension(decision.format)); });
    }
    appendCell(tile, extension);
}

// Steps 152 to 164: the tile's cell, in a new table row when this one is full.
// The cell names the file where the tile was saved, read with the rest of the
// tile's options; only a path that could not be read then is read again here
// (and reported here if it fails again). A relative page names the tile by
// its file name alone, a full-path page by its path as a browser reads it.
void SplitRun::appendCell(int tile, const QString &extension)
{
    Image &image = m_image;
    const auto cell = [&] { return pageCellOf(tile, extension); };
    if (m_trap.test(152, [&] { return m_columns >= image.column; })) {
        m_trap.step(154, [&] { image.page += cell(); });
        m_trap.step(156, [&] { ++image.column; });
    } else {
        m_trap.step(158, [&] { image.page += rowEnd(image.style); });
        m_trap.step(160, [&] { image.page += rowStart(image.style); });
        m_trap.step(162, [&] { image.page += cell(); });
        m_trap.step(164, [&] { image.column = 2; });
    }
}

// The cell of a tile. A full-path html5 page escapes its paths as a relative
// page escapes its file names, so any name reaches the browser as it is.
QString SplitRun::pageCellOf(int tile, const QString &extension) const
{
    const Image &image = m_image;
    const auto fullPath = [&] {
        const QString &saved = image.decisions[std::size_t(tile)].path;
        return saved.isEmpty() ? tileReference(tile, extension) : saved;
    };
    const auto relative = [&] {
        return relativeReference(tileFileName(image.baseName, tile + 1, extension));
    };
    if (image.style == PageStyle::Table)
        return pageCell(image.relative ? relative() : fullPathReference(fullPath()));
    const QString reference = image.relative ? relative()
                                             : Html5Page::fullPathReference(fullPath());
    return Html5Page::cell(reference, image.shown.tileSize,
                           Html5Page::loadsLazily(tile / m_columns, image.shown.tileSize.height()));
}

void SplitRun::complete()
{
    m_trap.step(200, [&] { m_host.setBusy(false); });
    m_trap.step(198, [&] { m_host.setProgress(0, QLatin1String(Text::ProgressIdle)); });
    m_trap.step(208, [&] { m_host.showMessage(QLatin1String(Text::Done)); });
}

} // namespace

SplitOutcome runSplit(SplitHost &host)
{
    return SplitRun(host).run();
}

QStringList splittablePictureExtensions()
{
    return readablePictureExtensions();
}

} // namespace tessarine
