/* Writes a seeded, deterministic test picture as a JPEG file, one scanline at
 * a time (memory stays at one row whatever the height), so the benchmark can
 * make its 24, 100 and 400 megapixel inputs itself.
 *
 *   makepicture WIDTH HEIGHT SEED OUT.jpg [QUALITY] [ORIENTATION]
 *
 * An ORIENTATION of 2 to 8 adds an EXIF block that tells a viewer to turn
 * the stored picture (6: a quarter clockwise, as a phone held upright does).
 *
 * The content looks a little like a photograph to the codec: smooth
 * gradients, blocks of flat colour with hard edges (a shifted tile shows at
 * once) and a fine grain of noise. The same arguments give the same bytes
 * with the same libjpeg-turbo. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>

static uint32_t mix(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x7feb352dU;
    h ^= h >> 15;
    h *= 0x846ca68bU;
    h ^= h >> 16;
    return h;
}

static unsigned char clamp(int v)
{
    return (unsigned char)(v < 0 ? 0 : v > 255 ? 255 : v);
}

int main(int argc, char **argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: makepicture WIDTH HEIGHT SEED OUT.jpg [QUALITY]\n");
        return 2;
    }
    const int width = atoi(argv[1]);
    const int height = atoi(argv[2]);
    const uint32_t seed = (uint32_t)strtoul(argv[3], NULL, 10);
    const int quality = argc > 5 ? atoi(argv[5]) : 90;
    const int orientation = argc > 6 ? atoi(argv[6]) : 1;
    if (width <= 0 || height <= 0 || width > 65500 || height > 65500) {
        fprintf(stderr, "makepicture: bad size\n");
        return 2;
    }
    FILE *out = fopen(argv[4], "wb");
    if (!out) {
        perror(argv[4]);
        return 1;
    }

    struct jpeg_compress_struct cinfo;
    struct jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = (JDIMENSION)width;
    cinfo.image_height = (JDIMENSION)height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    if (orientation >= 2 && orientation <= 8) {
        /* "Exif\0\0", a little-endian TIFF header and one directory that
         * holds the orientation (tag 0x0112, SHORT, one value) alone. */
        unsigned char exif[32] = "Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0";
        exif[24] = (unsigned char)orientation;
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, sizeof exif);
    }

    unsigned char *row = malloc((size_t)width * 3);
    if (!row)
        return 1;
    uint32_t state = mix(seed ^ 0x9e3779b9U) | 1U;
    const int blockW = 97 + (int)(seed % 31), blockH = 89 + (int)(seed % 17);
    for (int y = 0; y < height; ++y) {
        const int gy = (int)((int64_t)y * 255 / height);
        for (int x = 0; x < width; ++x) {
            const int gx = (int)((int64_t)x * 255 / width);
            const uint32_t block = mix(seed + (uint32_t)(x / blockW) * 0x10001U
                                       + (uint32_t)(y / blockH) * 0x3001U);
            /* xorshift32 grain */
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int grain = (int)(state & 15U) - 8;
            int r = gx, g = gy, b = (gx + gy) / 2;
            if ((block & 3U) == 0) { /* one block in four is a flat colour */
                r = (int)(block >> 8 & 255U);
                g = (int)(block >> 16 & 255U);
                b = (int)(block >> 24 & 255U);
            }
            row[3 * x] = clamp(r + grain);
            row[3 * x + 1] = clamp(g + grain);
            row[3 * x + 2] = clamp(b - grain);
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    free(row);
    if (fclose(out) != 0) {
        perror(argv[4]);
        return 1;
    }
    return 0;
}
