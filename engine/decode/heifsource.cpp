/*
 * Reads HEIF-family files through libheif with stdio callbacks, registering the HEVC decoder
 * plugin once before the first open. open reads the boxes and the primary picture's handle, size,
 * alpha kind and any raw colour profile. The pixels are decoded only at the first readRows, as
 * 8-bit interleaved RGB or RGBA. Each row is then copied out with alpha laid over white, in the
 * channel order requestRedFirst chose before that decoding. finish and the destructor release
 * image, handle, context and file, in that order.
 */
#include "engine/decode/heifsource.h"

#include "engine/decode/hevcdecoder.h"
#include "engine/decode/picturemeta.h"
#include "engine/decode/sourcefile.h"

#include <libheif/heif.h>

#include <mutex>

namespace tessarine {

namespace {

// call_once makes heif_init and the plugin registration run a single time, even when sources open
// at once on several threads.
void initLibheif()
{
    static std::once_flag once;
    std::call_once(once, [] {
        heif_init(nullptr);
        registerHevcDecoder();
    });
}

// libheif reads the file through its stream, so a named pipe or a device is
// refused as for every other format.
std::int64_t position(void *file)
{
    return std::int64_t(std::ftell(static_cast<std::FILE *>(file)));
}

int readBytes(void *data, std::size_t size, void *file)
{
    // libheif takes 0 for a full read; a short one, as at the file's end, is a failure.
    return std::fread(data, 1, size, static_cast<std::FILE *>(file)) == size ? 0 : -1;
}

int seekTo(std::int64_t where, void *file)
{
    return fseeko(static_cast<std::FILE *>(file), off_t(where), SEEK_SET) == 0 ? 0 : -1;
}

// Tells libheif whether the file holds target bytes: it seeks to the end for the length and back
// to where the stream stood. Example: with a 5000-byte file, 4000 is reached and 6000 is beyond
// the end.
heif_reader_grow_status sizeReached(std::int64_t target, void *file)
{
    auto *stream = static_cast<std::FILE *>(file);
    const off_t here = ftello(stream);
    off_t end = -1;
    if (fseeko(stream, 0, SEEK_END) == 0)
        end = ftello(stream);
    fseeko(stream, here, SEEK_SET);
    return end >= 0 && target <= end ? heif_reader_grow_status_size_reached
                                     : heif_reader_grow_status_size_beyond_eof;
}

// Version 1 of libheif's reader, whose callbacks each get m_file as their user data.
const heif_reader kReader = {1, position, readBytes, seekTo, sizeReached};

QString heifText(const heif_error &error)
{
    return QString::fromUtf8(error.message);
}

// Blends an unpremultiplied channel over white, rounded. Example: colour 100 at alpha 128 gives
// (12800 + 32385 + 127) / 255 = 177.
inline unsigned char overWhite(unsigned colour, unsigned alpha)
{
    return static_cast<unsigned char>((colour * alpha + 255 * (255 - alpha) + 127) / 255);
}

} // namespace

HeifSource::~HeifSource()
{
    close();
}

void HeifSource::close()
{
    if (m_image)
        heif_image_release(m_image);
    m_image = nullptr;
    // m_pixels points into m_image's plane, so it goes with it.
    m_pixels = nullptr;
    if (m_handle)
        heif_image_handle_release(m_handle);
    m_handle = nullptr;
    if (m_context)
        heif_context_free(m_context);
    m_context = nullptr;
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

bool HeifSource::isHeif(const unsigned char *magic, int size)
{
    if (size < 12)
        return false;
    const heif_filetype_result kind = heif_check_filetype(magic, size);
    return kind == heif_filetype_yes_supported || kind == heif_filetype_yes_unsupported;
}

bool HeifSource::open(const QString &path, QString &failure)
{
    initLibheif();
    m_file = openPictureFile(path);
    m_context = heif_context_alloc();
    // On failure whatever was made stays for close, which the destructor calls.
    if (!m_file || !m_context) {
        failure = QLatin1String(kUnreadableFile);
        return false;
    }
    heif_error status = heif_context_read_from_reader(m_context, &kReader, m_file, nullptr);
    heif_image_handle *handle = nullptr;
    if (status.code == heif_error_Ok)
        status = heif_context_get_primary_image_handle(m_context, &handle);
    if (status.code != heif_error_Ok) {
        failure = heifText(status);
        return false;
    }
    m_handle = handle;
    // The size as shown: libheif counts it after the file's turn.
    m_width = heif_image_handle_get_width(m_handle);
    m_height = heif_image_handle_get_height(m_handle);
    failure = pictureSizeProblem(m_width, m_height);
    if (!failure.isEmpty())
        return false;
    m_alpha = heif_image_handle_has_alpha_channel(m_handle) != 0;
    m_premultiplied = m_alpha && heif_image_handle_is_premultiplied_alpha(m_handle) != 0;
    // An nclx profile is a colour description rather than bytes, so only other kinds are fetched
    // raw and passed through the profile check.
    if (heif_image_handle_get_color_profile_type(m_handle) != heif_color_profile_type_nclx) {
        const std::size_t size = heif_image_handle_get_raw_color_profile_size(m_handle);
        QByteArray profile(qsizetype(size), Qt::Uninitialized);
        if (size > 0
            && heif_image_handle_get_raw_color_profile(m_handle, profile.data()).code
                == heif_error_Ok)
            m_iccProfile = checkedIccProfile(profile);
    }
    return true;
}

ChannelOrder HeifSource::requestRedFirst()
{
    // The request is taken only before decoding; afterwards the answer is blue first.
    if (m_image)
        return ChannelOrder::BlueFirst;
    m_channels = ChannelOrder::RedFirst;
    return m_channels;
}

bool HeifSource::decode()
{
    heif_decoding_options *options = heif_decoding_options_alloc();
    // Deep pictures are brought to 8 bits, which the check below then requires.
    options->convert_hdr_to_8bit = 1;
    const heif_error status = heif_decode_image(
        m_handle, &m_image, heif_colorspace_RGB,
        m_alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options);
    heif_decoding_options_free(options);
    if (status.code != heif_error_Ok) {
        m_image = nullptr;
        m_error = heifText(status);
        return false;
    }
    int stride = 0;
    m_pixels = heif_image_get_plane_readonly(m_image, heif_channel_interleaved, &stride);
    m_pixelStride = stride;
    // The plane must match the size open reported and hold 8-bit samples, because readRows walks
    // it with m_width pixels of 3 or 4 bytes.
    if (!m_pixels || heif_image_get_width(m_image, heif_channel_interleaved) != m_width
        || heif_image_get_height(m_image, heif_channel_interleaved) != m_height
        || heif_image_get_bits_per_pixel_range(m_image, heif_channel_interleaved) != 8) {
        m_error = QStringLiteral(
            "its decoded picture is not of the size and kind its header gives");
        return false;
    }
    return true;
}

bool HeifSource::readRows(unsigned char *dest, std::ptrdiff_t stride, int count)
{
    // Decoding starts from the handle; after finish it is null, and every request fails.
    if (count < 0 || m_nextRow + count > m_height || !m_handle) {
        m_error = QStringLiteral("no such row");
        return false;
    }
    if (!m_pixels && !decode())
        return false;
    // red and blue are output offsets: 0 and 2 for red first, 2 and 0 for blue first; green stays
    // at 1.
    const int red = m_channels == ChannelOrder::RedFirst ? 0 : 2;
    const int blue = 2 - red;
    const int step = m_alpha ? 4 : 3;
    for (int i = 0; i < count; ++i, ++m_nextRow) {
        const unsigned char *in = m_pixels + std::ptrdiff_t(m_nextRow) * m_pixelStride;
        unsigned char *out = dest + i * stride;
        for (int x = 0; x < m_width; ++x, in += step, out += 3) {
            if (!m_alpha || in[3] == 255) {
                out[red] = in[0];
                out[1] = in[1];
                out[blue] = in[2];
            } else if (m_premultiplied) {
                // Premultiplied channels already hold colour times alpha, so only white's share is
                // added, capped at 255. Example: 100 at alpha 128 gives 100 + 127 = 227.
                const unsigned white = 255u - in[3];
                out[red] = static_cast<unsigned char>(std::min(255u, in[0] + white));
                out[1] = static_cast<unsigned char>(std::min(255u, in[1] + white));
                out[blue] = static_cast<unsigned char>(std::min(255u, in[2] + white));
            } else {
                out[red] = overWhite(in[0], in[3]);
                out[1] = overWhite(in[1], in[3]);
                out[blue] = overWhite(in[2], in[3]);
            }
        }
    }
    return true;
}

void HeifSource::finish()
{
    close();
}

} // namespace tessarine
