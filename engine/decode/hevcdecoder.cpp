/*
 * Gives libheif an HEVC decoder plugin built on libde265, with worker threads by Qt's ideal count,
 * from one to eight. libheif drives it through the table at the end. newDecoder makes a context,
 * and pushData feeds it a picture's length-prefixed units. decodeImage flushes and decodes them,
 * copying each finished picture's planes and colour description into a libheif image. freeDecoder
 * releases the context. registerHevcDecoder hands the table to libheif, whose priority check then
 * picks it for HEVC.
 */
#include "engine/decode/hevcdecoder.h"

#include <libde265/de265.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include <QThread>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tessarine {

namespace {

// libheif's own libde265 plugin says 100; the larger number wins.
constexpr int kPriority = 120;
// Failures carry libheif's own plugin's texts (none), so that a damaged
// picture is reported in the same words.
constexpr char kNoText[] = "";

// State libheif holds as an opaque pointer: the libde265 context, and whether strict decoding was
// asked for.
struct Decoder
{
    de265_decoder_context *context = nullptr;
    bool strict = false;
};

const char *pluginName()
{
    return "libde265 HEVC decoder, one thread a core";
}

void initPlugin()
{
    de265_init();
}

void deinitPlugin()
{
    de265_free();
}

int supports(heif_compression_format format)
{
    // Any other compression gets 0, leaving it to other plugins.
    return format == heif_compression_HEVC ? kPriority : 0;
}

heif_error ok()
{
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

heif_error newDecoder(void **decoder)
{
    auto *made = new Decoder;
    made->context = de265_new_decoder();
    // Example: an ideal count of 16 gives 8 workers, and one of 0 or less still gives 1.
    de265_start_worker_threads(made->context, std::clamp(QThread::idealThreadCount(), 1, 8));
    *decoder = made;
    return ok();
}

void freeDecoder(void *decoder)
{
    auto *owned = static_cast<Decoder *>(decoder);
    de265_free_decoder(owned->context);
    delete owned;
}

void setStrict(void *decoder, int strict)
{
    static_cast<Decoder *>(decoder)->strict = strict != 0;
}

// The units come each after its length in four bytes, as libheif hands them.
heif_error pushData(void *decoder, const void *data, std::size_t size)
{
    auto *owned = static_cast<Decoder *>(decoder);
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    std::size_t at = 0;
    // Example: the bytes 00 00 00 05 and then five more push one unit of five bytes. Fewer than
    // four bytes left over, or a length running past the end, fail as end of data.
    while (at < size) {
        if (size - at < 4)
            return {heif_error_Decoder_plugin_error, heif_suberror_End_of_data, kNoText};
        // The length is big-endian.
        const std::uint32_t length = std::uint32_t(bytes[at]) << 24
            | std::uint32_t(bytes[at + 1]) << 16 | std::uint32_t(bytes[at + 2]) << 8
            | std::uint32_t(bytes[at + 3]);
        at += 4;
        if (length > size - at)
            return {heif_error_Decoder_plugin_error, heif_suberror_End_of_data, kNoText};
        // Each unit goes to libde265 without its length prefix.
        de265_push_NAL(owned->context, bytes + at, int(length), 0, nullptr);
        at += length;
    }
    return ok();
}

// The planes of a decoded picture, copied into a libheif picture.
heif_error toHeifImage(const de265_image *decoded, heif_image **image)
{
    // A monochrome picture has only its Y plane. Otherwise all three planes are copied, each at
    // the size libde265 gives for it.
    const bool mono = de265_get_chroma_format(decoded) == de265_chroma_mono;
    heif_error status = heif_image_create(
        de265_get_image_width(decoded, 0), de265_get_image_height(decoded, 0),
        mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr,
        static_cast<heif_chroma>(de265_get_chroma_format(decoded)), image);
    if (status.code != heif_error_Ok)
        return status;
    constexpr heif_channel kPlanes[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    const int depth = de265_get_bits_per_pixel(decoded, 0);
    for (int c = 0; c < (mono ? 1 : 3); ++c) {
        const int width = de265_get_image_width(decoded, c);
        const int height = de265_get_image_height(decoded, c);
        // Every plane must share the luma plane's depth, which the libheif image is built with.
        if (de265_get_bits_per_pixel(decoded, c) != depth) {
            status = {heif_error_Unsupported_feature, heif_suberror_Unsupported_color_conversion,
                      "Channels with different number of bits per pixel are not supported"};
        } else if (width <= 0 || height <= 0) {
            status = {heif_error_Decoder_plugin_error, heif_suberror_Invalid_image_size, kNoText};
        } else {
            status = heif_image_add_plane(*image, kPlanes[c], width, height, depth);
        }
        if (status.code != heif_error_Ok) {
            // On any failure the half-built image is released and the out pointer cleared, so
            // libheif never gets a partial picture.
            heif_image_release(*image);
            *image = nullptr;
            return status;
        }
        int stride = 0;
        const std::uint8_t *in = de265_get_image_plane(decoded, c, &stride);
        int outStride = 0;
        std::uint8_t *out = heif_image_get_plane(*image, kPlanes[c], &outStride);
        // Samples past 8 bits take two bytes. Example: width 1920 at depth 10 copies 3840 bytes a
        // row.
        const std::size_t rowBytes = std::size_t(width) * std::size_t((depth + 7) / 8);
        for (int y = 0; y < height; ++y)
            std::memcpy(out + std::ptrdiff_t(y) * outStride, in + std::ptrdiff_t(y) * stride,
                        rowBytes);
    }
    return ok();
}

// The colour description the stream carries goes with the picture, as
// libheif's own plugin sets it; a value out of range is a warning, or with
// strict decoding a failure.
heif_error setColours(const Decoder &decoder, const de265_image *decoded, heif_image *image)
{
    heif_color_profile_nclx *nclx = heif_nclx_color_profile_alloc();
    // All three setters run before any result is checked, so a non-strict decode records a warning
    // for each bad value.
    const heif_error set[3] = {
        heif_nclx_color_profile_set_color_primaries(
            nclx, std::uint16_t(de265_get_image_colour_primaries(decoded))),
        heif_nclx_color_profile_set_transfer_characteristics(
            nclx, std::uint16_t(de265_get_image_transfer_characteristics(decoded))),
        heif_nclx_color_profile_set_matrix_coefficients(
            nclx, std::uint16_t(de265_get_image_matrix_coefficients(decoded))),
    };
    for (const heif_error &status : set) {
        if (status.code == heif_error_Ok)
            continue;
        if (decoder.strict) {
            heif_nclx_color_profile_free(nclx);
            return status;
        }
        heif_image_add_decoding_warning(image, status);
    }
    nclx->full_range_flag = de265_get_image_full_range_flag(decoded) != 0;
    heif_image_set_nclx_color_profile(image, nclx);
    heif_nclx_color_profile_free(nclx);
    return ok();
}

// Decodes what was pushed; the last picture of the data is the one given.
heif_error decodeImage(void *decoder, heif_image **image)
{
    auto *owned = static_cast<Decoder *>(decoder);
    // Flushing tells libde265 that no more data follows, so it decodes to the end instead of
    // waiting.
    de265_flush_data(owned->context);
    *image = nullptr;
    heif_error status = ok();
    int more = 0;
    do {
        more = 0;
        // A decode error ends the loop; the picture last converted, if any, is what is handed
        // back.
        if (de265_decode(owned->context, &more) != DE265_OK)
            break;
        const de265_image *decoded = de265_get_next_picture(owned->context);
        if (!decoded)
            continue;
        // An earlier picture is dropped, so only the last one stays.
        if (*image)
            heif_image_release(*image);
        status = toHeifImage(decoded, image);
        if (status.code == heif_error_Ok)
            status = setColours(*owned, decoded, *image);
        if (status.code != heif_error_Ok) {
            if (*image)
                heif_image_release(*image);
            *image = nullptr;
            return status;
        }
        // Released only after conversion, because the planes were read straight from libde265's
        // picture.
        de265_release_next_picture(owned->context);
    } while (more);
    return status;
}

// Plugin table version 3: name, init and deinit, the format check, decoder making and freeing,
// data, decoding, strictness and the plugin's id.
const heif_decoder_plugin kPlugin = {
    3,        pluginName,  initPlugin, deinitPlugin,         supports, newDecoder, freeDecoder,
    pushData, decodeImage, setStrict,  "tessarine-libde265",
};

} // namespace

void registerHevcDecoder()
{
    // libheif keeps a pointer to kPlugin, which lives for the whole program.
    heif_register_decoder_plugin(&kPlugin);
}

} // namespace tessarine
