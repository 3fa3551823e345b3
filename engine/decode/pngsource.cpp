#include "engine/decode/pngsource.h"

#include "engine/decode/picturemeta.h"
#include "engine/decode/sourcefile.h"

#include <spng.h>

#include <algorithm>
#include <cstring>

namespace tessarine {

namespace {

// Chunks larger than this are refused; a picture's own data comes in many.
constexpr std::size_t kChunkLimit = std::size_t(64) << 20;
// Text chunks longer than this are handed to libspng (which refuses them).
constexpr std::uint32_t kSkippedTextLimit = std::uint32_t(1) << 30;

std::uint32_t bigEndian32(const unsigned char *bytes)
{
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16
        | std::uint32_t(bytes[2]) << 8 | std::uint32_t(bytes[3]);
}

QString spngText(int code)
{
    return QString::fromUtf8(spng_strerror(code));
}

// A sample of a picture with transparency laid over white, as 8 bits.
inline unsigned char overWhite8(unsigned colour, unsigned alpha)
{
    return static_cast<unsigned char>((colour * alpha + 255 * (255 - alpha) + 127) / 255);
}

// The same for 16-bit samples, rounded to 8 bits once at the end.
inline unsigned char overWhite16(std::uint64_t colour, std::uint64_t alpha)
{
    const std::uint64_t mixed = (colour * alpha + 65535 * (65535 - alpha) + 32767) / 65535;
    return static_cast<unsigned char>((mixed * 255 + 32767) / 65535);
}

} // namespace

// libspng keeps every text chunk it reads and refuses a file that holds more
// than 1000 of them ("non-recoverable state"), a number libspng 0.7 lets a
// caller lower but not raise; text is never shown here. So libspng reads
// the file through this, which leaves out the tEXt, zTXt and iTXt chunks
// between the first chunk and the picture's data and hands on every other
// byte as it stands; those chunks then cost nothing, however many there
// are. (libspng does not read past the data for the pixels.)
struct PngSource::TextSkipper
{
    std::FILE *file = nullptr;
    std::size_t signature = 8; // bytes of the signature still to hand on
    bool first = true; // the first chunk (IHDR) is always handed on
    bool inData = false; // from the first IDAT chunk on, everything is handed on
    std::uint64_t chunkLeft = 0; // bytes of the current chunk still to hand on
    unsigned char header[8] = {};
    std::size_t headerAt = 0; // the next header byte to hand on
    std::size_t headerEnd = 0;

    // Reads the next header, leaving out the text chunks before it; false
    // at the end of the file. A header cut short is handed on as it is.
    bool nextHeader()
    {
        for (;;) {
            headerAt = 0;
            headerEnd = std::fread(header, 1, 8, file);
            if (headerEnd < 8)
                return headerEnd > 0;
            const std::uint32_t length = bigEndian32(header);
            const bool text = std::memcmp(header + 4, "tEXt", 4) == 0
                || std::memcmp(header + 4, "zTXt", 4) == 0
                || std::memcmp(header + 4, "iTXt", 4) == 0;
            if (text && !first && length < kSkippedTextLimit) {
                if (std::fseek(file, long(length) + 4, SEEK_CUR) != 0)
                    return false;
                continue;
            }
            first = false;
            inData = std::memcmp(header + 4, "IDAT", 4) == 0;
            chunkLeft = std::uint64_t(length) + 4; // its data and CRC
            return true;
        }
    }

    static int read(spng_ctx *, void *user, void *dest, std::size_t length)
    {
        TextSkipper &self = *static_cast<TextSkipper *>(user);
        auto *out = static_cast<unsigned char *>(dest);
        while (length > 0) {
            if (self.headerAt < self.headerEnd) {
                const std::size_t count = std::min(length, self.headerEnd - self.headerAt);
                std::memcpy(out, self.header + self.headerAt, count);
                self.headerAt += count;
                out += count;
                length -= count;
                continue;
            }
            std::size_t count = length;
            if (self.signature > 0) {
                count = std::min(count, self.signature);
            } else if (!self.inData) {
                if (self.chunkLeft == 0) {
                    if (!self.nextHeader())
                        return SPNG_IO_EOF;
                    continue;
                }
                count = std::size_t(std::min<std::uint64_t>(count, self.chunkLeft));
            }
            if (std::fread(out, 1, count, self.file) != count)
                return SPNG_IO_EOF;
            if (self.signature > 0)
                self.signature -= count;
            else if (!self.inData)
                self.chunkLeft -= count;
            out += count;
            length -= count;
        }
        return 0;
    }
};

// libspng reads the file from its start through a fresh skipper.
void PngSource::readThroughSkipper()
{
    spng_set_chunk_limits(m_ctx, kChunkLimit, kChunkLimit);
    m_skipper = std::make_unique<TextSkipper>();
    m_skipper->file = m_file;
    spng_set_png_stream(m_ctx, &TextSkipper::read, m_skipper.get());
}

PngSource::PngSource() = default;

PngSource::~PngSource()
{
    close();
}

void PngSource::close()
{
    m_quick.reset();
    if (m_ctx)
        spng_ctx_free(m_ctx);
    m_ctx = nullptr;
    m_skipper.reset();
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

bool PngSource::open(const QString &path, QString &failure)
{
    m_file = openPictureFile(path);
    m_ctx = spng_ctx_new(0);
    if (!m_file || !m_ctx) {
        failure = QLatin1String(kUnreadableFile);
        return false;
    }
    readThroughSkipper();
    spng_ihdr header{};
    int status = spng_get_ihdr(m_ctx, &header);
    if (status == 0) {
        failure = pictureSizeProblem(header.width, header.height);
        if (!failure.isEmpty())
            return false;
        m_width = int(header.width);
        m_height = int(header.height);
        m_wide = header.bit_depth == 16;
        m_interlaced = header.interlace_method != 0;
        // An 8-bit colour picture without a transparent colour comes as it
        // is stored (the common photograph): no alpha to make and lay.
        spng_trns trns{};
        m_opaque = header.color_type == SPNG_COLOR_TYPE_TRUECOLOR && header.bit_depth == 8
            && spng_get_trns(m_ctx, &trns) != 0;
        const int format = m_opaque ? SPNG_FMT_RGB8 : m_wide ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
        m_rowBytes = std::size_t(m_width) * (m_opaque ? 3 : m_wide ? 8 : 4);
        status = spng_decode_image(m_ctx, nullptr, 0, format,
                                   SPNG_DECODE_PROGRESSIVE | SPNG_DECODE_TRNS);
        if (status == 0) {
            readTransparentColour(header);
            readProfileAndOrientation();
        }
    }
    if (status != 0) {
        failure = spngText(status);
        return false;
    }
    if (m_opaque && !m_interlaced) {
        m_quick = std::make_unique<PngRowInflater>();
        if (!m_quick->start(path, m_width, m_height, 3))
            m_quick.reset();
    }
    return true;
}

ChannelOrder PngSource::requestRedFirst()
{
    if (m_nextRow > 0 || !m_opaque)
        return ChannelOrder::BlueFirst;
    m_channels = ChannelOrder::RedFirst;
    return m_channels;
}

// The quick reader gave up at m_nextRow: libspng reads the picture again
// from its start and goes on from there (m_ctx has not moved past the
// header while the quick reader worked).
void PngSource::resumeWithSpng()
{
    m_quick.reset();
    if (m_nextRow == 0)
        return;
    spng_ctx_free(m_ctx);
    m_ctx = spng_ctx_new(0);
    int status = SPNG_EINTERNAL;
    if (m_ctx && std::fseek(m_file, 0, SEEK_SET) == 0) {
        readThroughSkipper();
        status = spng_decode_image(m_ctx, nullptr, 0, SPNG_FMT_RGB8,
                                   SPNG_DECODE_PROGRESSIVE | SPNG_DECODE_TRNS);
    }
    for (int row = 0; row < m_nextRow && status == 0; ++row)
        status = spng_decode_row(m_ctx, rowBuffer(), m_rowBytes);
    if (status != 0) { // the rows given were whole before; what libspng says now is damage
        m_broken = true;
        m_damage = spngText(status);
    }
}

// A grey or colour picture's tRNS colour, which libspng leaves to us: its
// samples scaled as the decoder scales the picture's own.
void PngSource::readTransparentColour(const spng_ihdr &header)
{
    spng_trns trns{};
    if ((header.color_type != SPNG_COLOR_TYPE_GRAYSCALE
         && header.color_type != SPNG_COLOR_TYPE_TRUECOLOR)
        || spng_get_trns(m_ctx, &trns) != 0)
        return;
    const unsigned most = (1u << header.bit_depth) - 1;
    const auto scale = [&](unsigned value) {
        return std::uint16_t(header.bit_depth >= 8 ? value & most : (value & most) * 255 / most);
    };
    m_keyed = true;
    if (header.color_type == SPNG_COLOR_TYPE_GRAYSCALE) {
        m_key[0] = m_key[1] = m_key[2] = scale(trns.gray);
    } else {
        m_key[0] = scale(trns.red);
        m_key[1] = scale(trns.green);
        m_key[2] = scale(trns.blue);
    }
}

// A chunk libspng cannot read (a profile that does not inflate) leaves the
// picture as it is: no profile, or no turn.
void PngSource::readProfileAndOrientation()
{
    spng_iccp iccp{};
    if (spng_get_iccp(m_ctx, &iccp) == 0 && iccp.profile)
        m_iccProfile = checkedIccProfile(QByteArray(iccp.profile, qsizetype(iccp.profile_len)));
    spng_exif exif{};
    if (spng_get_exif(m_ctx, &exif) == 0 && exif.data)
        m_orientation = exifOrientation(reinterpret_cast<const unsigned char *>(exif.data),
                                        exif.length);
}

bool PngSource::readRows(unsigned char *dest, std::ptrdiff_t stride, int count)
{
    if (count < 0 || m_nextRow + count > m_height) {
        m_error = QStringLiteral("no such row");
        return false;
    }
    if (m_interlaced && !m_passesRead && !decodeInterlaced())
        return false;
    for (int i = 0; i < count; ++i, ++m_nextRow) {
        unsigned char *out = dest + i * stride;
        if (m_interlaced) {
            // A row the passes did not reach is white.
            if (const unsigned char *row = m_passes.find(m_nextRow))
                convert(row, out);
            else
                std::memset(out, 0xff, std::size_t(m_width) * 3);
            m_passes.release(m_nextRow);
        } else if (!nextRow(out)) {
            return false;
        }
    }
    return true;
}

// One decoded row, left unfilled: the decoder writes all of it.
unsigned char *PngSource::rowBuffer()
{
    if (!m_row)
        m_row = std::make_unique_for_overwrite<unsigned char[]>(m_rowBytes);
    return m_row.get();
}

// The next row of a picture that is not interlaced.
bool PngSource::nextRow(unsigned char *out)
{
    if (m_quick) {
        unsigned char *row = out;
        const bool redFirst = m_channels == ChannelOrder::RedFirst;
        if (!redFirst)
            row = rowBuffer();
        if (m_quick->next(row)) {
            if (!redFirst)
                convert(row, out);
            return true;
        }
        resumeWithSpng();
    }
    if (!m_broken) {
        const int status = spng_decode_row(m_ctx, rowBuffer(), m_rowBytes);
        if (status == 0 || status == SPNG_EOI) {
            convert(m_row.get(), out);
            return true;
        }
        if (m_nextRow == 0) { // nothing of the picture could be read
            m_error = spngText(status);
            return false;
        }
        m_broken = true;
        m_damage = spngText(status);
    }
    std::memset(out, 0xff, std::size_t(m_width) * 3);
    return true;
}

bool PngSource::decodeInterlaced()
{
    m_passesRead = true;
    m_passes.reset(m_height, m_rowBytes, 0xff); // white, opaque
    bool any = false;
    for (;;) {
        spng_row_info row{};
        int status = spng_get_row_info(m_ctx, &row);
        if (status == 0)
            status = spng_decode_row(m_ctx, m_passes.row(int(row.row_num)), m_rowBytes);
        if (status == SPNG_EOI)
            return true;
        if (status != 0) {
            if (!any) {
                m_error = spngText(status);
                return false;
            }
            m_damage = spngText(status);
            return true; // what the passes did not reach stays white
        }
        any = true;
    }
}

void PngSource::convert(const unsigned char *in, unsigned char *out) const
{
    if (m_opaque && m_channels == ChannelOrder::RedFirst) {
        std::memcpy(out, in, m_rowBytes);
        return;
    }
    if (m_opaque) {
        for (int x = 0; x < m_width; ++x, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
        return;
    }
    if (m_wide) {
        const auto *samples = reinterpret_cast<const std::uint16_t *>(in);
        for (int x = 0; x < m_width; ++x, samples += 4, out += 3) {
            const bool key = m_keyed && samples[0] == m_key[0] && samples[1] == m_key[1]
                && samples[2] == m_key[2];
            const std::uint64_t alpha = key ? 0 : samples[3];
            out[0] = overWhite16(samples[2], alpha);
            out[1] = overWhite16(samples[1], alpha);
            out[2] = overWhite16(samples[0], alpha);
        }
        return;
    }
    for (int x = 0; x < m_width; ++x, in += 4, out += 3) {
        const bool key = m_keyed && in[0] == m_key[0] && in[1] == m_key[1] && in[2] == m_key[2];
        const unsigned alpha = key ? 0 : in[3];
        if (alpha == 255) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        } else {
            out[0] = overWhite8(in[2], alpha);
            out[1] = overWhite8(in[1], alpha);
            out[2] = overWhite8(in[0], alpha);
        }
    }
}

void PngSource::finish()
{
    // The chunks after the picture's data are of no concern to its pixels.
    m_passes.clear();
    close();
}

} // namespace tessarine
