/*
 * Builds picture files in memory for decoder tests: valid ones through QImageWriter or a
 * hand-written GIF encoder, then damaged copies and headers that claim sizes their data never
 * fills. The little- and big-endian appenders, GifCodeWriter, gifHead and pngFile are shared
 * building blocks. Each public function returns a fresh QByteArray and keeps no state between
 * calls. A Qt encoder failure, or a JPEG without a baseline frame header, ends the process through
 * qFatal rather than returning a broken fixture.
 */
#include "tests/hostile/hostilefiles.h"

#include "tests/support/fixtures.h"

#include <QBuffer>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>

namespace hostile {

namespace {

// Writes the low 16 bits, low byte first, and drops any higher bits.
void appendLE16(QByteArray &out, quint32 value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

// Writes the low half, then the high half, so 0x11223344 becomes 44 33 22 11.
void appendLE32(QByteArray &out, quint32 value)
{
    appendLE16(out, value & 0xffff);
    appendLE16(out, value >> 16);
}

void appendBE32(QByteArray &out, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xff));
}

// LZW codes of `bits` bits each, least significant bit first, cut into the
// GIF's sub-blocks of at most 255 bytes and closed by an empty one.
class GifCodeWriter
{
public:
    explicit GifCodeWriter(int bits) : m_bits(bits) {}
    // Each code is shifted in above the bits still pending, and whole bytes leave from the bottom.
    // With three-bit codes 4, 1 and 4, the buffer holds 12 in 6 bits after the first two. The
    // third makes 268 in 9 bits, so byte 12 is written and one bit, of value 1, stays pending.
    void put(quint32 code)
    {
        m_buffer |= code << m_count;
        m_count += m_bits;
        while (m_count >= 8) {
            m_bytes.append(char(m_buffer & 0xff));
            m_buffer >>= 8;
            m_count -= 8;
        }
    }
    // Flushes a partly filled last byte, then cuts the stream into length-prefixed sub-blocks. For
    // example, 600 bytes become blocks of 255, 255 and 90, followed by the zero-length terminator.
    QByteArray blocks()
    {
        if (m_count > 0)
            m_bytes.append(char(m_buffer & 0xff));
        m_buffer = 0;
        m_count = 0;
        QByteArray out;
        for (qsizetype at = 0; at < m_bytes.size(); at += 255) {
            const QByteArray part = m_bytes.mid(at, 255);
            out.append(char(part.size()));
            out.append(part);
        }
        out.append('\0');
        return out;
    }

private:
    int m_bits;
    quint32 m_buffer = 0;
    int m_count = 0;
    QByteArray m_bytes;
};

// The packed byte sets the global colour table flag with 2^paletteBits entries, filled with evenly
// spaced greys (0, 85, 170 and 255 for four colours). The trailing image descriptor places one
// frame of the full size at the origin, with no local table and no interlacing.
QByteArray gifHead(quint16 width, quint16 height, int paletteBits)
{
    QByteArray out("GIF89a");
    appendLE16(out, width);
    appendLE16(out, height);
    out.append(char(0x80 | ((paletteBits - 1) << 4) | (paletteBits - 1)));
    out.append('\0'); // background colour
    out.append('\0'); // aspect ratio
    const int colours = 1 << paletteBits;
    for (int i = 0; i < colours; ++i) {
        const char grey = char(i * 255 / (colours - 1));
        out.append(grey).append(grey).append(grey);
    }
    out.append(char(0x2c)); // image descriptor
    appendLE16(out, 0);
    appendLE16(out, 0);
    appendLE16(out, width);
    appendLE16(out, height);
    out.append('\0');
    return out;
}

} // namespace

// GIF goes to the hand encoder before any writer is made. JPEG is written at quality 90, and the
// other formats at the writer's default.
QByteArray encode(const QImage &image, const char *format)
{
    if (qstrcmp(format, "gif") == 0)
        return gif(image);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (qstrcmp(format, "jpg") == 0)
        writer.setQuality(90);
    if (!writer.write(image))
        qFatal("cannot encode a %s fixture: %s", format, qPrintable(writer.errorString()));
    return bytes;
}

QByteArray gif(const QImage &image)
{
    // Four colours: minimum code size 2, codes start at three bits; clear is
    // 4, end 5. After a clear the first code adds no entry and the second
    // adds entry 6, so clearing after every two pixels keeps three bits.
    QByteArray out = gifHead(quint16(image.width()), quint16(image.height()), 2);
    // The LZW minimum code size.
    out.append(char(2));
    GifCodeWriter codes(3);
    codes.put(4);
    int inRun = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Grey is mapped to a palette index by its top two bits, so 0 to 63 gives 0 and 200
            // gives 3.
            codes.put(quint32(qGray(image.pixel(x, y)) >> 6));
            if (++inRun == 2) {
                codes.put(4);
                inRun = 0;
            }
        }
    }
    codes.put(5);
    out.append(codes.blocks());
    out.append(char(0x3b));
    return out;
}

QByteArray truncated(const QByteArray &bytes, qsizetype keep)
{
    return bytes.left(keep);
}

QByteArray bitFlipped(const QByteArray &bytes, quint32 seed, int count, qsizetype skip)
{
    QByteArray out = bytes;
    QRandomGenerator random(seed);
    // When the data is no longer than `skip`, nothing is flipped.
    for (int i = 0; i < count && out.size() > skip; ++i) {
        // Each flip picks a byte in [skip, size) and one of its eight bits. The same seed always
        // gives the same file, and a bit hit twice is restored.
        const qsizetype at = skip + qsizetype(random.bounded(quint32(out.size() - skip)));
        out[at] = char(out[at] ^ (1 << random.bounded(8)));
    }
    return out;
}

// A PNG of one IHDR (depth, colour type, interlacing as given), one IDAT
// holding `rows` (zlib-compressed: qCompress puts a four-byte length before
// the stream) and IEND.
static QByteArray pngFile(quint32 width, quint32 height, char depth, char colour, char interlace,
                          const QByteArray &rows)
{
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    appendBE32(header, width);
    appendBE32(header, height);
    // The compression and filter methods are zero, followed by the interlace flag.
    header.append(depth).append(colour).append('\0').append('\0').append(interlace);
    out += fixtures::pngChunk("IHDR", header);
    out += fixtures::pngChunk("IDAT", qCompress(rows).mid(4));
    out += fixtures::pngChunk("IEND", QByteArray());
    return out;
}

QByteArray pngBomb(quint32 width, quint32 height)
{
    // 8-bit RGB; a little data: the first rows, all zero.
    return pngFile(width, height, 8, 2, 0, QByteArray(4096, '\0'));
}

QByteArray bmpBomb(qint32 width, qint32 height)
{
    QByteArray out("BM");
    // The size field claims 118 bytes, which is the whole file: 54 header bytes, then 64 bytes of
    // pixel data starting at offset 54.
    appendLE32(out, 54 + 64);
    appendLE32(out, 0);
    appendLE32(out, 54);
    appendLE32(out, 40);
    appendLE32(out, quint32(width));
    appendLE32(out, quint32(height));
    // One plane, 24 bits per pixel, no compression.
    appendLE16(out, 1);
    appendLE16(out, 24);
    appendLE32(out, 0);
    appendLE32(out, 0);
    appendLE32(out, 2835);
    appendLE32(out, 2835);
    appendLE32(out, 0);
    appendLE32(out, 0);
    // At 24 bits each row pads to a multiple of four bytes, so these 64 bytes fill a whole row
    // only when the width is 21 or less.
    out.append(QByteArray(64, '\x7f'));
    return out;
}

QByteArray gifBomb(quint16 width, quint16 height)
{
    // The screen and the frame both claim the full size, while the data holds 16 pixels, each
    // followed by a clear code, and then the end code.
    QByteArray out = gifHead(width, height, 2);
    out.append(char(2));
    GifCodeWriter codes(3);
    codes.put(4);
    for (int i = 0; i < 16; ++i) {
        codes.put(quint32(i & 3));
        codes.put(4);
    }
    codes.put(5);
    out.append(codes.blocks());
    out.append(char(0x3b));
    return out;
}

QByteArray jpegBomb(quint16 width, quint16 height)
{
    QByteArray out = encode(fixtures::mixedPattern(16, 16), "jpg");
    // Starts after the start marker and stops while bytes i+5 to i+8 still exist, so both 16-bit
    // fields are patched inside the array.
    for (qsizetype i = 2; i + 8 < out.size(); ++i) {
        if (uchar(out[i]) == 0xff && uchar(out[i + 1]) == 0xc0) {
            qToBigEndian(height, out.data() + i + 5);
            qToBigEndian(width, out.data() + i + 7);
            return out;
        }
    }
    qFatal("no baseline frame header in Qt's JPEG");
}

QByteArray gifFrameBomb(quint16 width, quint16 height, bool interlaced)
{
    // A 1x1 screen is built, then the descriptor's last five bytes (width, height and flags) are
    // replaced, so only the frame claims the large size.
    QByteArray out = gifHead(1, 1, 2);
    out.chop(5); // the frame descriptor's size and flags
    appendLE16(out, width);
    appendLE16(out, height);
    // 0x40 is the image descriptor's interlace flag.
    out.append(interlaced ? '\x40' : '\0');
    out.append(char(2));
    GifCodeWriter codes(3);
    codes.put(4);
    for (int i = 0; i < 16; ++i) {
        codes.put(quint32(i & 3));
        codes.put(4);
    }
    out.append(codes.blocks().chopped(1)); // no end code, no terminator: it breaks off
    return out;
}

QByteArray bmpRunsBomb(qint32 width, qint32 height, int bits, bool ended)
{
    const int colours = 1 << bits;
    QByteArray codes;
    // Each code row is a run of min(width, 255) pixels of value 0x12, followed by the end-of-line
    // escape 0 0. The 300 of them cover at most 300 rows.
    for (int row = 0; row < 300; ++row)
        codes.append(char(std::min(width, 255))).append('\x12').append('\0').append('\0');
    // 0 1 is the end-of-bitmap escape.
    if (ended)
        codes.append('\0').append('\1');
    QByteArray out("BM");
    // For 8 bits the palette is 256 four-byte entries, so the codes start at 54 + 1024 = 1078. For
    // 4 bits they start at 54 + 64 = 118.
    appendLE32(out, quint32(54 + 4 * colours + codes.size()));
    appendLE32(out, 0);
    appendLE32(out, quint32(54 + 4 * colours));
    appendLE32(out, 40);
    appendLE32(out, quint32(width));
    appendLE32(out, quint32(height));
    appendLE16(out, 1);
    appendLE16(out, quint32(bits));
    // Compression 1 is the 8-bit run format, and 2 is the 4-bit one.
    appendLE32(out, bits == 8 ? 1 : 2);
    appendLE32(out, quint32(codes.size()));
    appendLE32(out, 2835);
    appendLE32(out, 2835);
    appendLE32(out, quint32(colours));
    appendLE32(out, 0);
    for (int i = 0; i < colours; ++i)
        appendLE32(out, quint32(i * 0x010203));
    return out + codes;
}

QByteArray pngInterlacedBomb(quint32 width, quint32 height)
{
    // 16-bit RGBA, Adam7; five zero bytes of data.
    return pngFile(width, height, 16, 6, 1, QByteArray(5, '\0'));
}

} // namespace hostile
