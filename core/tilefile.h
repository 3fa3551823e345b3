#pragma once

// Tile encoders that take a cell a few rows at a time from the decoded rows
// (a pointer and a row stride), so a cell never needs to be whole in memory:
// the JPEG encoder reads the rows where they are, the BMP writer gathers each
// batch bottom-up and writes it in one piece.
//
// Rows come in as 24-bit blue, green, red pixels, top row
// first. An encoder is meant to be kept by one worker thread and reused for
// tile after tile: its libjpeg state and its output buffer are set up once.

#include "core/errortrap.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace tessarine {

// A tile file written through a temporary file in the same folder that is
// moved over the final name on commit, like SafeFile, without forcing the
// data to disk on every tile. Any case it does not handle plainly (a final
// name that is a link or cannot be replaced, a failed write) is answered by
// a Failure that reads as SafeFile's would; callers that hold the whole
// content retry with SafeFile to get its exact report.
class TileFile
{
public:
    TileFile() = default;
    ~TileFile();
    TileFile(const TileFile &) = delete;
    TileFile &operator=(const TileFile &) = delete;

    // Creates the temporary file for path; false when this path is left to
    // SafeFile (nothing is reported).
    bool open(const QString &path);
    // Writes at offset; throws Failure.
    void writeAt(std::int64_t offset, const char *data, std::size_t size);
    // Moves the file into place; throws Failure.
    void commit();
    // Removes the temporary file, if any.
    void discard();
    bool isOpen() const { return m_fd >= 0; }

private:
    [[noreturn]] void fail(int error);

    QString m_path;
    QByteArray m_temp;
    int m_fd = -1;
};

// Writes bytes to path through TileFile, or through SafeFile when TileFile
// declines or fails, so a failure is always reported as SafeFile reports it.
void writeFileQuickly(const QString &path, const QByteArray &bytes);

// A JPEG cell encoder with fixed settings, stated once in tileencoder.cpp
// (applyJpegSettings): baseline JFIF, 4:2:0, quality min(q, 100), the DCT
// that TurboJPEG picks for that quality, nothing taken from the environment.
class JpegCellEncoder
{
public:
    JpegCellEncoder();
    ~JpegCellEncoder();
    JpegCellEncoder(const JpegCellEncoder &) = delete;
    JpegCellEncoder &operator=(const JpegCellEncoder &) = delete;

    // Starts a cell of width x height pixels, its rows in blue, green, red
    // order (or red, green, blue when rgb is true). False when the encoder
    // cannot start (the tile then fails with an encoder error). An ICC
    // profile, when given, is written into the file (APP2 markers after the
    // JFIF one), so the tile is shown in the picture's colours.
    bool begin(int width, int height, std::uint8_t quality, bool rgb = false,
               const QByteArray &iccProfile = {});
    // Takes the next `count` rows of the cell.
    bool addRows(const unsigned char *first, std::ptrdiff_t stride, int count);
    // Finishes the cell; its bytes stay valid until the next begin().
    bool finish();
    const QByteArray &bytes() const { return m_bytes; }
    // Drops a cell that will not be finished.
    void abandon();

    struct State; // libjpeg's state, reached from its callbacks

private:
    std::unique_ptr<State> d;
    QByteArray m_bytes;
};

// The header of a 24-bit bottom-up BMP file of width x height pixels whose
// rows take rowBytes bytes each (padded to four): the 14-byte file header and
// the 40-byte info header, 72 dots per inch, little-endian.
inline constexpr int BmpHeaderSize = 14 + 40;
void bmpHeader(unsigned char *header, int width, int height, quint32 rowBytes);

// A BMP cell writer (24-bit, bottom-up, rows padded to four bytes): the
// header first, then each batch of rows written at its place in the file in
// one write.
class BmpCellWriter
{
public:
    // Starts the tile, its rows in blue, green, red order (or red, green,
    // blue when rgb is true); throws Failure when the file cannot be
    // started or the picture is too large for a BMP file.
    void begin(const QString &path, int width, int height, bool rgb = false);
    void addRows(const unsigned char *first, std::ptrdiff_t stride, int count);
    // Puts the finished file in place; throws Failure when it cannot.
    void finish();
    void abandon();

private:
    QString m_path;
    int m_width = 0;
    int m_height = 0;
    int m_nextRow = 0;
    bool m_rgb = false;
    std::size_t m_rowBytes = 0;
    TileFile m_file;
    bool m_direct = false;
    QByteArray m_scratch; // a batch of rows in file order
    QByteArray m_whole; // the whole file, when TileFile declined
    std::optional<Failure> m_failure;
};

} // namespace tessarine
