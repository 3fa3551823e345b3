/*
 * Builds test inputs in memory and on disk. It makes fixed RGB patterns and seeded noise, small
 * file helpers, and format pieces built by hand: PNG chunks with their CRC, a minimal TIFF-based
 * Exif block, JPEGs encoded through libjpeg with a chosen quality, sampling and markers, and PNGs
 * with extra chunks spliced in after the header chunk. compress is the one libjpeg path behind
 * both jpegFile and jpegWithSampling, and pngChunk depends on crc32. No function keeps state
 * between calls.
 */
#include "tests/support/fixtures.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <jpeglib.h>

namespace fixtures {

QImage pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // Red is x and green is y, both wrapping at 256. For example, pixel (10, 3) gets (10,
            // 3, (70 + 39) & 255 = 109).
            row[3 * x] = uchar(x);
            row[3 * x + 1] = uchar(y);
            row[3 * x + 2] = uchar((x * 7 + y * 13) & 0xff);
        }
    }
    return image;
}

QImage mixedPattern(int width, int height)
{
    // Set pixel by pixel as 32-bit values, with every channel depending on both x and y.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(
                x, y, qRgb((x * 37 + y * 11) & 255, (y * 53 + x * 7) & 255, ((x ^ y) * 29) & 255));
    }
    return image;
}

QImage grain(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB888);
    // The seed is spread out and 7 is added, so seed 0 still starts from 7. An xorshift state of
    // zero would stay zero forever.
    quint32 state = seed * 2654435761u + 7;
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        // Walks bytes rather than pixels, so each channel gets its own step of the generator.
        for (int x = 0; x < width * 3; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // A diagonal gradient plus 0 to 31 of noise from the low five bits of the state. The
            // same seed always gives the same image.
            row[x] = uchar((x * 5 + y * 3 + int(state & 31)) & 0xff);
        }
    }
    return image;
}

bool save(const QImage &image, const QString &path, const char *format)
{
    return image.save(path, format);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // False when the file cannot be opened or fewer bytes were written than given.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A marker instead of empty bytes, so a failed read does not match an empty expected file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList filesIn(const QString &folder)
{
    // Returns bare names sorted by name, including hidden and system files but no folders.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

quint32 crc32(const QByteArray &bytes)
{
    // Bit-by-bit reflected CRC-32 as PNG chunks carry it: the register starts as all ones and is
    // inverted at the end.
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray pngChunk(const char *type, const QByteArray &data)
{
    // The CRC covers type and data but not the length field.
    const QByteArray body = QByteArray(type, 4) + data;
    QByteArray length(4, '\0');
    // The length counts only the data, not the type or the CRC.
    qToBigEndian(quint32(data.size()), length.data());
    QByteArray check(4, '\0');
    qToBigEndian(crc32(body), check.data());
    return length + body + check;
}

void putBigEndian(QByteArray &bytes, qsizetype at, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = char((value >> (8 * (size - 1 - i))) & 0xff);
}

QByteArray exif(int orientation, bool bigEndian)
{
    // 38 bytes: an 8-byte header, a 2-byte entry count, two 12-byte entries and a 4-byte
    // next-directory offset left as zero, meaning no further directory.
    QByteArray tiff(8 + 2 + 2 * 12 + 4, '\0');
    auto *bytes = reinterpret_cast<uchar *>(tiff.data());
    const auto put16 = [&](int at, quint16 value) {
        bigEndian ? qToBigEndian(value, bytes + at) : qToLittleEndian(value, bytes + at);
    };
    const auto put32 = [&](int at, quint32 value) {
        bigEndian ? qToBigEndian(value, bytes + at) : qToLittleEndian(value, bytes + at);
    };
    // The byte-order mark followed by the number 42, written in that byte order.
    std::memcpy(bytes, bigEndian ? "MM\0*" : "II*\0", 4);
    // The first directory starts at offset 8, right after the header.
    put32(4, 8);
    put16(8, 2);
    put16(10, 0x0128); // resolution unit: inches
    // Type 3 is a 16-bit SHORT, with a count of 1, so the value fits in the entry's own 4-byte
    // field at 18.
    put16(12, 3);
    put32(14, 1);
    put16(18, 2);
    // The second entry is the orientation tag, again one SHORT.
    put16(22, 0x0112);
    put16(24, 3);
    put32(26, 1);
    // put16 writes the orientation into the first two bytes of the value field, in the file's byte
    // order.
    put16(30, quint16(orientation));
    // The APP1 payload starts with the Exif identifier and two zero bytes, followed by the TIFF
    // data.
    return QByteArray("Exif\0\0", 6) + tiff;
}

namespace {

// A JPEG of rgb through libjpeg: the quality, the sampling factors per
// component (none: libjpeg's own; four pairs make a CMYK file, its black
// made up here), then the markers that are given.
QByteArray compress(const QImage &rgb, int quality, const std::vector<std::pair<int, int>> &factors,
                    const QByteArray &exifBlock, const QByteArray &profile,
                    const QByteArray &rawApp2)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // libjpeg's standard error manager ends the program on a fatal error rather than returning
    // from a call.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer and sets size when compression finishes. The buffer is
    // freed after it is copied below.
    jpeg_mem_dest(&info, &buffer, &size);
    const bool cmyk = factors.size() == 4;
    info.image_width = JDIMENSION(rgb.width());
    info.image_height = JDIMENSION(rgb.height());
    info.input_components = cmyk ? 4 : 3;
    info.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    // The defaults depend on the colour space set above, and they reset quality and sampling. Both
    // are therefore set after this call.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // With no pairs, libjpeg's default sampling stays. Each pair sets one component's horizontal
    // and vertical factors.
    for (std::size_t c = 0; c < factors.size(); ++c) {
        info.comp_info[c].h_samp_factor = factors[c].first;
        info.comp_info[c].v_samp_factor = factors[c].second;
    }
    jpeg_start_compress(&info, TRUE);
    // Markers must be written after jpeg_start_compress and before the first scanline.
    if (!exifBlock.isEmpty())
        jpeg_write_marker(&info, JPEG_APP0 + 1,
                          reinterpret_cast<const JOCTET *>(exifBlock.constData()),
                          unsigned(exifBlock.size()));
    if (!profile.isEmpty())
        jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET *>(profile.constData()),
                               unsigned(profile.size()));
    if (!rawApp2.isEmpty())
        jpeg_write_marker(&info, JPEG_APP0 + 2,
                          reinterpret_cast<const JOCTET *>(rawApp2.constData()),
                          unsigned(rawApp2.size()));
    std::vector<unsigned char> row(std::size_t(rgb.width()) * 4);
    while (info.next_scanline < info.image_height) {
        // Rows are read as 3 bytes per pixel, so rgb must be in Format_RGB888.
        const uchar *in = rgb.constScanLine(int(info.next_scanline));
        JSAMPROW rows[1] = {const_cast<uchar *>(in)};
        if (cmyk) {
            for (int x = 0; x < rgb.width(); ++x) {
                for (int c = 0; c < 3; ++c)
                    row[std::size_t(4 * x + c)] = in[3 * x + c];
                // The made-up black falls with x and wraps every 200 pixels: x = 0 gives 255, x =
                // 10 gives 185, and x = 29 gives 252.
                row[std::size_t(4 * x + 3)] = uchar(255 - (x * 7) % 200);
            }
            rows[0] = row.data();
        }
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray bytes(reinterpret_cast<const char *>(buffer), qsizetype(size));
    // The bytes are copied into the QByteArray first, so libjpeg's buffer can be freed here.
    std::free(buffer);
    return bytes;
}

} // namespace

QByteArray jpegFile(const QImage &rgb, const QByteArray &exifBlock, const QByteArray &profile,
                    const QByteArray &rawApp2)
{
    // Quality 92 with libjpeg's default sampling, plus whichever markers are not empty.
    return compress(rgb, 92, {}, exifBlock, profile, rawApp2);
}

QByteArray jpegWithSampling(const QImage &rgb, const std::vector<std::pair<int, int>> &factors)
{
    // Quality 90 with the given sampling and no markers.
    return compress(rgb, 90, factors, {}, {}, {});
}

QByteArray pngWith(const QImage &picture, const QByteArray &chunks)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
    }
    // 33 bytes: the 8-byte signature, then the header chunk's length, type, 13 data bytes and CRC.
    const qsizetype afterHeader = 8 + 4 + 4 + 13 + 4;
    // The given chunks go right after the header chunk, ahead of everything Qt wrote after it.
    return bytes.left(afterHeader) + chunks + bytes.mid(afterHeader);
}

QImage asRgb(const QImage &image)
{
    QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    // Any colour space is dropped, so the result carries none.
    rgb.setColorSpace(QColorSpace());
    return rgb;
}

} // namespace fixtures
