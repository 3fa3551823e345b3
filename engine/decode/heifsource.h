#pragma once

// HEIC/HEIF and AVIF files through libheif: the primary picture, turned and
// mirrored as the file says (libheif does that while it decodes), with an
// alpha channel laid over white. libheif decodes a picture whole, so its
// pixels are decoded with the first row asked for and then handed out a few
// rows at a time; opening reads the file's boxes and nothing more.

#include "engine/decode/picturesource.h"

#include <cstdio>

struct heif_context;
struct heif_image_handle;
struct heif_image;

namespace tessarine {

class HeifSource : public PictureSource
{
public:
    HeifSource() = default;
    ~HeifSource() override;
    HeifSource(const HeifSource &) = delete;
    HeifSource &operator=(const HeifSource &) = delete;

    // True for the first bytes (at least 12) of a file libheif would take.
    static bool isHeif(const unsigned char *magic, int size);

    // Reads the file's boxes; false with the reason when it cannot.
    bool open(const QString &path, QString &failure);

    int width() const override { return m_width; }
    int height() const override { return m_height; }
    bool readRows(unsigned char *dest, std::ptrdiff_t stride, int count) override;
    QString errorText() const override { return m_error; }
    void finish() override;
    QString damageText() const override { return {}; }
    ChannelOrder requestRedFirst() override;
    QByteArray iccProfile() const override { return m_iccProfile; }

private:
    bool decode();
    void close();

    std::FILE *m_file = nullptr;
    heif_context *m_context = nullptr;
    const heif_image_handle *m_handle = nullptr;
    heif_image *m_image = nullptr;
    const unsigned char *m_pixels = nullptr;
    int m_pixelStride = 0;
    int m_width = 0;
    int m_height = 0;
    bool m_alpha = false;
    bool m_premultiplied = false;
    ChannelOrder m_channels = ChannelOrder::BlueFirst;
    int m_nextRow = 0;
    QByteArray m_iccProfile;
    QString m_error;
};

} // namespace tessarine
