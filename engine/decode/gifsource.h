#pragma once

// GIF files through giflib: the first frame laid on the logical screen as a
// browser shows it. Pixels the frame does not cover, and its transparent
// pixels, are white; a screen smaller than the frame grows to hold it. The
// frame is decoded whole at the first row asked for (a GIF's pixels are one
// byte each at most, and interlaced ones come in four passes).
//
// Data that breaks off or goes bad leaves the rest of the frame white and
// counts as damage, named as the damage check names it.

#include "engine/decode/picturesource.h"

#include <cstdio>
#include <vector>

struct GifFileType;

namespace tessarine {

class GifSource : public PictureSource
{
public:
    GifSource() = default;
    ~GifSource() override;
    GifSource(const GifSource &) = delete;
    GifSource &operator=(const GifSource &) = delete;

    // Reads up to the first frame's descriptor; false with the reason when
    // the file has no frame or cannot be read.
    bool open(const QString &path, QString &failure);

    int width() const override { return m_width; }
    int height() const override { return m_height; }
    bool readRows(unsigned char *dest, std::ptrdiff_t stride, int count) override;
    QString errorText() const override { return m_error; }
    void finish() override;
    QString damageText() const override { return m_damage; }

private:
    bool findFrame(QString &failure);
    void decodeFrame();
    void close();

    QString m_path;
    std::FILE *m_file = nullptr;
    GifFileType *m_gif = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_transparent = -1; // the frame's transparent colour index
    int m_nextRow = 0;
    std::vector<unsigned char> m_canvas; // blue, green, red; empty until decoded
    QString m_error;
    QString m_damage;
};

} // namespace tessarine
