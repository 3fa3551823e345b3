#pragma once

// The BMP tile writer. It takes a cell a few rows at a time from the decoded
// rows (a pointer and a row stride), gathers each batch bottom-up and writes
// it in one piece at its place in the file, so a cell never needs to be whole
// in memory. Rows come top row first.

#include "core/errortrap.h"
#include "core/tilefile.h"
#include "engine/channelorder.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <optional>

namespace tessarine {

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
    // Starts the tile, its rows in the given channel order; throws Failure
    // when the file cannot be started or the picture is too large for a BMP
    // file.
    void begin(const QString &path, int width, int height,
               ChannelOrder channels = ChannelOrder::BlueFirst);
    void addRows(const unsigned char *first, std::ptrdiff_t stride, int count);
    // Puts the finished file in place; throws Failure when it cannot.
    void finish();
    void abandon();

private:
    QString m_path;
    int m_width = 0;
    int m_height = 0;
    int m_nextRow = 0;
    ChannelOrder m_channels = ChannelOrder::BlueFirst;
    std::size_t m_rowBytes = 0;
    TileFile m_file;
    bool m_direct = false;
    QByteArray m_scratch; // a batch of rows in file order
    QByteArray m_whole; // the whole file, when TileFile declined
    std::optional<Failure> m_failure;
};

} // namespace tessarine
