#pragma once

// BMP files read by a strict reader of our own: Windows and OS/2 headers,
// 1, 2, 4 and 8-bit palettes, 16, 24 and 32-bit pixels, bit fields of any
// width (scaled to 8 bits exactly, an alpha field laid over white), and 4
// and 8-bit run-length coding. Plain rows are read from their place in the
// file as they are asked for; a run-length coded picture's codes are read
// once, noting where each row begins, and each row is decoded from there
// when asked for, the pixels its codes skip left white.
//
// Nothing is read past the file's end: rows the file lacks are white and
// count as damage (named as the damage check names it). A header that makes
// no sense is refused with the reason.

#include "engine/decode/picturesource.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace tessarine {

class BmpSource : public PictureSource
{
public:
    BmpSource() = default;
    ~BmpSource() override;
    BmpSource(const BmpSource &) = delete;
    BmpSource &operator=(const BmpSource &) = delete;

    bool open(const QString &path, QString &failure);

    int width() const override { return m_width; }
    int height() const override { return m_height; }
    bool readRows(unsigned char *dest, std::ptrdiff_t stride, int count) override;
    QString errorText() const override { return m_error; }
    void finish() override;
    QString damageText() const override { return m_damage; }
    ChannelOrder requestRedFirst() override;

    // One colour channel of a bit-field pixel.
    struct Field
    {
        std::uint32_t mask = 0;
        int shift = 0;
        std::uint64_t max = 0; // the largest value, mask >> shift
    };

private:
    QString readHeader(const std::vector<unsigned char> &head);
    QString readPalette(const std::vector<unsigned char> &head, std::size_t start, int entryBytes,
                        std::uint32_t declared);
    // Where the run-length codes stand: the byte, the pixel (y from the
    // bottom row).
    struct RunPlace
    {
        std::size_t p = 0;
        std::int64_t x = 0;
        std::int64_t y = 0;
        bool stopped = false; // the data ended, or the picture's end came
        bool ended = false; // the picture's end came
    };

    void readPlainRow(int y, unsigned char *out);
    void convertRow(const unsigned char *in, unsigned char *out, int count) const;
    template<typename Put>
    void followRow(RunPlace &at, Put &&put) const;
    void scanRuns();
    void readRunRow(int y, unsigned char *out) const;
    void close();

    QString m_path;
    std::FILE *m_file = nullptr;
    std::int64_t m_fileSize = 0;
    int m_width = 0;
    int m_height = 0;
    bool m_topDown = false;
    int m_bits = 0;
    std::uint32_t m_compression = 0;
    std::uint32_t m_offset = 0;
    std::size_t m_rowBytes = 0;
    std::array<Field, 4> m_fields{}; // red, green, blue, alpha
    bool m_alpha = false;
    // Blue, green, red; red first when the rows are asked for so.
    std::vector<std::array<unsigned char, 3>> m_palette;
    ChannelOrder m_channels = ChannelOrder::BlueFirst;
    std::vector<unsigned char> m_row;
    std::vector<unsigned char> m_runs; // a run-length coded picture's codes
    // Where the codes of a row they reach begin: 16 bytes a row, so the
    // index of a picture more than five pixels wide is smaller than its rows.
    struct RowStart
    {
        std::uint64_t p = 0;
        std::int32_t x = 0; // at most the width: past it every pixel is cut
        std::int32_t y = 0;
    };
    std::vector<RowStart> m_rowStarts;
    bool m_runsScanned = false;
    int m_nextRow = 0;
    mutable bool m_badIndex = false; // a pixel named a colour past the palette
    QString m_error;
    QString m_damage;
};

} // namespace tessarine
