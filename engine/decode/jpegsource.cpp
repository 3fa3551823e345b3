#include "engine/decode/jpegsource.h"

#include "engine/decode/picturemeta.h"
#include "engine/decode/sourcefile.h"
#include "engine/jpegerrors.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace tessarine {

namespace {

constexpr char kNoPicture[] = "the file ends before its picture begins";

bool inkColours(const jpeg_decompress_struct &info)
{
    return info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
}

// Reads rows with libjpeg, 16 at a time at most.
void readScanlines(jpeg_decompress_struct *info, unsigned char *dest, std::ptrdiff_t stride,
                   int count, bool *complete)
{
    int done = 0;
    *complete = false;
    while (done < count) {
        JSAMPROW rows[16];
        const int want = count - done < 16 ? count - done : 16;
        for (int i = 0; i < want; ++i)
            rows[i] = dest + (done + i) * stride;
        const JDIMENSION got = jpeg_read_scanlines(info, rows, JDIMENSION(want));
        if (got == 0)
            return;
        done += int(got);
    }
    *complete = true;
}

} // namespace

struct JpegBandReader::State
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    std::FILE *file = nullptr;
    bool created = false;
    bool started = false;
    std::vector<unsigned char> ink; // one row of CMYK samples
    char buffer[1 << 16];
};

JpegBandReader::JpegBandReader() = default;

JpegBandReader::~JpegBandReader()
{
    close();
}

void JpegBandReader::close()
{
    if (!d)
        return;
    m_damage = QString::fromUtf8(d->errors.damage);
    if (d->created)
        jpeg_destroy_decompress(&d->info);
    if (d->file)
        std::fclose(d->file);
    d.reset();
}

bool JpegBandReader::open(const QString &path)
{
    if (!openHeader(path))
        return false;
    // A file of several scans is read whole when decoding starts; that is
    // done here, so that a damaged one fails now.
    if (jpeg_has_multiple_scans(&d->info) && !start()) {
        m_openFailure = errorText();
        close();
        return false;
    }
    return true;
}

bool JpegBandReader::openHeader(const QString &path)
{
    close();
    m_damage.clear();
    m_openFailure.clear();
    m_orientation = 1;
    m_iccProfile.clear();
    d = std::make_unique<State>();
    d->file = openPictureFile(path);
    if (!d->file) {
        close();
        return false;
    }
    std::setvbuf(d->file, d->buffer, _IOFBF, sizeof d->buffer);
    unsigned char magic[3] = {};
    if (std::fread(magic, 1, 3, d->file) != 3 || magic[0] != 0xff || magic[1] != 0xd8
        || magic[2] != 0xff) {
        close();
        return false;
    }
    std::rewind(d->file);

    d->info.err = initJpegErrors(d->errors);
    jpeg_create_decompress(&d->info);
    d->created = true;
    jpeg_stdio_src(&d->info, d->file);
    // The EXIF block (its orientation) and the pieces of an ICC profile.
    jpeg_save_markers(&d->info, JPEG_APP0 + 1, 0xffff);
    jpeg_save_markers(&d->info, JPEG_APP0 + 2, 0xffff);
    int header = JPEG_HEADER_OK;
    // Tables alone, with no picture after them: the data ends first.
    if (!guarded(d->errors, [&] { header = jpeg_read_header(&d->info, FALSE); }))
        m_openFailure = QString::fromUtf8(d->errors.message);
    else if (header != JPEG_HEADER_OK)
        m_openFailure = QLatin1String(kNoPicture);
    else
        m_openFailure = pictureSizeProblem(d->info.image_width, d->info.image_height);
    if (m_openFailure.isEmpty()) {
        readMarkers();
        d->info.out_color_space = inkColours(d->info) ? JCS_CMYK : JCS_EXT_BGR;
        return true;
    }
    close();
    return false;
}

void JpegBandReader::readMarkers()
{
    static constexpr char kExif[] = "Exif\0"; // and a second NUL: 6 bytes
    for (jpeg_saved_marker_ptr marker = d->info.marker_list; marker; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1 && marker->data_length >= 6
            && std::memcmp(marker->data, kExif, 6) == 0) {
            m_orientation = exifOrientation(marker->data + 6, marker->data_length - 6);
            break; // the first EXIF block is the one that counts
        }
    }
    JOCTET *profile = nullptr;
    unsigned int length = 0;
    if (!guarded(d->errors, [&] {
            if (!jpeg_read_icc_profile(&d->info, &profile, &length))
                length = 0;
        }))
        d->errors.message[0] = '\0'; // no profile then; the picture is read as usual
    if (profile && length > 0)
        m_iccProfile = checkedIccProfile(
            QByteArray(reinterpret_cast<const char *>(profile), qsizetype(length)));
    std::free(profile);
}

bool JpegBandReader::start()
{
    if (!guarded(d->errors, [&] { jpeg_start_decompress(&d->info); }))
        return false;
    d->started = true;
    const int components = inkColours(d->info) ? 4 : 3;
    if (d->info.output_components != components || int(d->info.output_width) != width()
        || int(d->info.output_height) != height()) {
        std::snprintf(d->errors.message, sizeof d->errors.message, "%s",
                      "its colours are of a kind that cannot be shown");
        return false;
    }
    if (components == 4)
        d->ink.resize(std::size_t(width()) * 4);
    return true;
}

bool JpegBandReader::readSize(const QString &path, int &width, int &height)
{
    JpegBandReader reader;
    if (!reader.openHeader(path))
        return false;
    width = reader.width();
    height = reader.height();
    return true;
}

int JpegBandReader::width() const
{
    return d ? int(d->info.image_width) : 0;
}

int JpegBandReader::height() const
{
    return d ? int(d->info.image_height) : 0;
}

bool JpegBandReader::readRows(unsigned char *dest, std::ptrdiff_t stride, int count)
{
    if (!d)
        return false;
    // Decoding starts with the first rows asked for, so a picture opened
    // only to learn its size costs its header alone.
    if (!d->started && !start())
        return false;
    if (count <= 0)
        return true;
    if (int(d->info.output_scanline) + count > int(d->info.output_height))
        return false;
    if (!d->ink.empty())
        return readInk(dest, stride, count);
    bool complete = false;
    return guarded(d->errors, [&] { readScanlines(&d->info, dest, stride, count, &complete); })
        && complete;
}

// CMYK rows turned into blue, green, red as Qt's JPEG reader does it: each
// colour is its ink value times the black value, over 255, rounded down.
bool JpegBandReader::readInk(unsigned char *dest, std::ptrdiff_t stride, int count)
{
    unsigned char *ink = d->ink.data();
    for (int row = 0; row < count; ++row) {
        bool complete = false;
        if (!guarded(d->errors, [&] { readScanlines(&d->info, ink, 0, 1, &complete); })
            || !complete)
            return false;
        unsigned char *out = dest + row * stride;
        for (int x = 0; x < width(); ++x, out += 3) {
            const unsigned char *in = ink + std::ptrdiff_t(4) * x;
            const int k = in[3];
            out[0] = static_cast<unsigned char>(k * in[2] / 255);
            out[1] = static_cast<unsigned char>(k * in[1] / 255);
            out[2] = static_cast<unsigned char>(k * in[0] / 255);
        }
    }
    return true;
}

QString JpegBandReader::errorText() const
{
    return d ? QString::fromUtf8(d->errors.message) : QString();
}

void JpegBandReader::finish()
{
    if (!d)
        return;
    if (d->started) {
        const std::size_t rowBytes = std::size_t(d->info.output_width) * 3;
        const auto row = std::make_unique_for_overwrite<unsigned char[]>(rowBytes);
        bool readable = true;
        while (readable && d->info.output_scanline < d->info.output_height)
            readable = readRows(row.get(), std::ptrdiff_t(rowBytes), 1);
        // A failure past the rows already given still leaves them whole: it
        // counts as damage, not as a picture that cannot be read.
        if (readable && !guarded(d->errors, [&] { jpeg_finish_decompress(&d->info); }))
            readable = false;
        if (!readable && d->errors.damage[0] == '\0')
            std::snprintf(d->errors.damage, sizeof d->errors.damage, "%s",
                          d->errors.message[0] != '\0' ? d->errors.message
                                                       : "the data ends before its last row");
    }
    close();
}

ChannelOrder JpegBandReader::requestRedFirst()
{
    if (!d || d->started || d->info.out_color_space != JCS_EXT_BGR)
        return ChannelOrder::BlueFirst;
    d->info.out_color_space = JCS_EXT_RGB;
    return ChannelOrder::RedFirst;
}

QString JpegBandReader::damageText() const
{
    return d ? QString::fromUtf8(d->errors.damage) : m_damage;
}

} // namespace tessarine
