#include "engine/decode/gifsource.h"

#include "engine/decode/picturecheck.h"
#include "engine/decode/sourcefile.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace tessarine {

namespace {

int readFromFile(GifFileType *gif, GifByteType *into, int length)
{
    return int(std::fread(into, 1, std::size_t(length), static_cast<std::FILE *>(gif->UserData)));
}

QString gifText(int code)
{
    const char *text = GifErrorString(code);
    return text ? QString::fromUtf8(text) : QStringLiteral("its data cannot be read");
}

} // namespace

GifSource::~GifSource()
{
    close();
}

void GifSource::close()
{
    if (m_gif) {
        int error = 0;
        DGifCloseFile(m_gif, &error);
    }
    m_gif = nullptr;
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

bool GifSource::open(const QString &path, QString &failure)
{
    m_path = path;
    m_file = openPictureFile(path);
    if (!m_file) {
        failure = QLatin1String(kUnreadableFile);
        return false;
    }
    int error = 0;
    m_gif = DGifOpen(m_file, readFromFile, &error);
    if (!m_gif) {
        failure = gifText(error);
        return false;
    }
    if (!findFrame(failure))
        return false;
    const GifImageDesc &frame = m_gif->Image;
    m_width = std::max(m_gif->SWidth, frame.Left + frame.Width);
    m_height = std::max(m_gif->SHeight, frame.Top + frame.Height);
    failure = pictureSizeProblem(m_width, m_height);
    return failure.isEmpty();
}

// Reads the blocks before the first frame, keeping its transparent colour.
bool GifSource::findFrame(QString &failure)
{
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(m_gif, &type) == GIF_ERROR)
            break;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(m_gif) == GIF_ERROR)
                break;
            return true;
        }
        if (type != EXTENSION_RECORD_TYPE) {
            failure = QStringLiteral("it holds no picture");
            return false;
        }
        int code = 0;
        GifByteType *block = nullptr;
        if (DGifGetExtension(m_gif, &code, &block) == GIF_ERROR)
            break;
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
            m_transparent = (block[1] & 1) ? block[4] : -1;
        while (block)
            if (DGifGetExtensionNext(m_gif, &block) == GIF_ERROR) {
                failure = gifText(m_gif->Error);
                return false;
            }
    }
    failure = gifText(m_gif->Error);
    return false;
}

// The frame's next row in the file's order, into line; false when its data
// breaks off (the rest of the frame stays white).
bool GifSource::nextLine(GifPixelType *line)
{
    if (m_broken || m_linesRead >= m_gif->Image.Height)
        return false;
    if (DGifGetLine(m_gif, line, m_gif->Image.Width) == GIF_ERROR) {
        m_broken = true;
        m_brokenText = gifText(m_gif->Error);
        return false;
    }
    ++m_linesRead;
    return true;
}

// An interlaced frame, read whole: its rows come in four passes.
void GifSource::readPasses()
{
    const int height = m_gif->Image.Height;
    m_passes.reset(height, std::size_t(std::max(m_gif->Image.Width, 1)), 0);
    m_line.resize(std::size_t(std::max(m_gif->Image.Width, 1)));
    for (const auto &[start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
        for (int y = start; y < height; y += step) {
            if (!nextLine(m_line.data()))
                return;
            std::memcpy(m_passes.row(y), m_line.data(), m_line.size());
        }
}

// Lays the frame's row of colour indices on a row of the screen.
void GifSource::paintLine(const GifPixelType *line, unsigned char *row) const
{
    const GifImageDesc &frame = m_gif->Image;
    const ColorMapObject *map = frame.ColorMap ? frame.ColorMap : m_gif->SColorMap;
    unsigned char *out = row + std::size_t(frame.Left) * 3;
    for (int x = 0; x < frame.Width; ++x, out += 3) {
        const int index = line[std::size_t(x)];
        if (index == m_transparent)
            continue;
        // An index past the colour table shows as black, as in browsers
        // that pad the table.
        GifColorType colour{0, 0, 0};
        if (map && index < map->ColorCount)
            colour = map->Colors[index];
        out[0] = colour.Blue;
        out[1] = colour.Green;
        out[2] = colour.Red;
    }
}

bool GifSource::readRows(unsigned char *dest, std::ptrdiff_t stride, int count)
{
    if (count < 0 || m_nextRow + count > m_height) {
        m_error = QStringLiteral("no such row");
        return false;
    }
    const GifImageDesc &frame = m_gif->Image;
    if (frame.Interlace && !m_passesRead) {
        m_passesRead = true;
        readPasses();
    }
    m_line.resize(std::size_t(std::max(frame.Width, 1)));
    for (int i = 0; i < count; ++i, ++m_nextRow) {
        unsigned char *out = dest + i * stride;
        std::memset(out, 0xff, std::size_t(m_width) * 3);
        const int y = m_nextRow - frame.Top;
        if (y < 0 || y >= frame.Height)
            continue;
        if (frame.Interlace) {
            if (const unsigned char *line = m_passes.find(y))
                paintLine(line, out);
            m_passes.release(y);
        } else if (nextLine(m_line.data())) {
            paintLine(m_line.data(), out);
        }
    }
    return true;
}

void GifSource::finish()
{
    if (m_gif) {
        // The rest of the frame, for damage there: read, not kept.
        m_line.resize(std::size_t(std::max(m_gif->Image.Width, 1)));
        while (nextLine(m_line.data())) {
        }
        m_damage = pictureFileDamage(m_path);
        if (m_broken && m_damage.isEmpty())
            m_damage = m_brokenText;
    }
    m_passes.clear();
    m_line = {};
    close();
}

} // namespace tessarine
