#pragma once

// PNG files through libspng, row by row: a picture that is not interlaced
// needs memory for one row of it only. An interlaced one is decoded whole at
// its first row (its passes cover the picture seven times over), into rows
// taken as its data reaches them and let go as they are handed out.
//
// 16-bit samples are rounded to 8 bits; transparency (an alpha channel or a
// tRNS colour) is laid over white. Data that breaks off or goes bad after
// the first row leaves the rest of the picture white and counts as damage;
// before it, the picture cannot be read.
//
// An 8-bit RGB picture with no transparent colour that is not interlaced
// (the common photograph) is read by PngRowInflater, on two threads, for as
// long as its data is faultless; libspng takes over at the first row it
// cannot vouch for, so the rows, the damage and the failures are libspng's.

#include "engine/decode/picturesource.h"
#include "engine/decode/pngrows.h"
#include "engine/decode/rowstore.h"

#include <cstdint>
#include <cstdio>
#include <vector>

struct spng_ctx;
struct spng_ihdr;

namespace tessarine {

class PngSource : public PictureSource
{
public:
    PngSource();
    ~PngSource() override;
    PngSource(const PngSource &) = delete;
    PngSource &operator=(const PngSource &) = delete;

    // Reads the header; false with the reason when the file cannot be read.
    bool open(const QString &path, QString &failure);

    int width() const override { return m_width; }
    int height() const override { return m_height; }
    bool readRows(unsigned char *dest, std::ptrdiff_t stride, int count) override;
    QString errorText() const override { return m_error; }
    void finish() override;
    QString damageText() const override { return m_damage; }
    ChannelOrder requestRedFirst() override;
    // From the iCCP and eXIf chunks before the picture's data.
    int orientation() const override { return m_orientation; }
    QByteArray iccProfile() const override { return m_iccProfile; }

private:
    bool nextRow(unsigned char *dest);
    unsigned char *rowBuffer();
    void resumeWithSpng();
    bool decodeInterlaced();
    void readTransparentColour(const spng_ihdr &header);
    void readProfileAndOrientation();
    void convert(const unsigned char *in, unsigned char *out) const;
    void close();

    struct TextSkipper;
    void readThroughSkipper();

    spng_ctx *m_ctx = nullptr;
    std::FILE *m_file = nullptr;
    // How libspng reads the file: text chunks before the data left out.
    std::unique_ptr<TextSkipper> m_skipper;
    int m_width = 0;
    int m_height = 0;
    bool m_wide = false; // 16-bit samples
    bool m_opaque = false; // 8-bit RGB with no transparent colour: rows as stored
    bool m_interlaced = false;
    ChannelOrder m_channels = ChannelOrder::BlueFirst; // red first for opaque pictures only
    bool m_broken = false; // decoding stopped early: the rest is white
    bool m_keyed = false; // one colour stands for transparent (tRNS)
    std::uint16_t m_key[3] = {}; // that colour, as the decoded samples give it
    int m_nextRow = 0;
    std::size_t m_rowBytes = 0; // decoded RGBA row
    std::unique_ptr<unsigned char[]> m_row;
    RowStore m_passes; // an interlaced picture, decoded
    bool m_passesRead = false;
    // Reads an opaque picture's rows until it meets anything unusual; libspng
    // goes on from that row.
    std::unique_ptr<PngRowInflater> m_quick;
    QString m_error;
    QString m_damage;
    int m_orientation = 1;
    QByteArray m_iccProfile;
};

} // namespace tessarine
