/*
 * Decodes the first frame of a GIF through giflib, which reads from a stdio file handed to it as
 * user data. open reads records up to the first image descriptor, keeping any transparent index
 * from a graphics control block before it, and sizes the canvas to hold both the logical screen
 * and the frame. The first readRows decodes the whole frame into a white blue-green-red canvas and
 * closes the file. So does finish, if no row was read first. Rows are then copied out in order
 * from m_nextRow.
 */
#include "engine/decode/gifsource.h"

#include "engine/decode/picturecheck.h"
#include "engine/decode/sourcefile.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace tessarine {

namespace {

// giflib's read callback returns the count fread delivered, so a short read at the file's end
// reaches giflib as fewer bytes than it asked for.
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

// Each pointer is cleared after release, so a later call, as from the destructor after
// decodeFrame, does nothing.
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
    // Example: a 100 by 80 screen with a 40 by 30 frame at left 70, top 60 gives 110 by 90, so the
    // frame fits even where its offsets reach past the screen.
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
        // Any record but an extension, such as the trailer, means the file ends before a frame.
        if (type != EXTENSION_RECORD_TYPE) {
            failure = QStringLiteral("it holds no picture");
            return false;
        }
        int code = 0;
        GifByteType *block = nullptr;
        if (DGifGetExtension(m_gif, &code, &block) == GIF_ERROR)
            break;
        // block[0] is the block's length; bit 0 of byte 1 says whether byte 4 names a transparent
        // index. A later control block overrides an earlier one, and one without the flag sets -1.
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
            m_transparent = (block[1] & 1) ? block[4] : -1;
        // The remaining sub-blocks must be read through before the next record can be read.
        while (block)
            if (DGifGetExtensionNext(m_gif, &block) == GIF_ERROR) {
                failure = gifText(m_gif->Error);
                return false;
            }
    }
    failure = gifText(m_gif->Error);
    return false;
}

void GifSource::decodeFrame()
{
    // Every byte starts at 0xff, so pixels outside the frame, transparent ones, and rows never
    // decoded stay white.
    m_canvas.assign(std::size_t(m_width) * std::size_t(m_height) * 3, 0xff);
    const GifImageDesc &frame = m_gif->Image;
    // A local colour table wins over the global one; with neither, every non-transparent pixel is
    // black.
    const ColorMapObject *map = frame.ColorMap ? frame.ColorMap : m_gif->SColorMap;
    std::vector<GifPixelType> line(std::size_t(std::max(frame.Width, 1)));
    // The rows in the order the file holds them: four passes when interlaced.
    std::vector<int> order;
    if (frame.Interlace) {
        // Example for a frame 10 rows high: 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9.
        for (const auto &[start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
            for (int y = start; y < frame.Height; y += step)
                order.push_back(y);
    } else {
        for (int y = 0; y < frame.Height; ++y)
            order.push_back(y);
    }
    bool broken = false;
    for (const int y : order) {
        if (DGifGetLine(m_gif, line.data(), frame.Width) == GIF_ERROR) {
            broken = true;
            break;
        }
        unsigned char *out = m_canvas.data()
            + (std::size_t(frame.Top + y) * std::size_t(m_width) + std::size_t(frame.Left)) * 3;
        for (int x = 0; x < frame.Width; ++x, out += 3) {
            const int index = line[std::size_t(x)];
            // m_transparent is -1 when no index was set, and no index matches it.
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
    // The damage check's text comes first; giflib's error names the damage only when that check
    // found none.
    m_damage = pictureFileDamage(m_path);
    if (broken && m_damage.isEmpty())
        m_damage = gifText(m_gif->Error);
    close();
}

bool GifSource::readRows(unsigned char *dest, std::ptrdiff_t stride, int count)
{
    // Rows come in order: m_nextRow counts those already handed out, and a request past the height
    // is refused before anything is decoded.
    if (count < 0 || m_nextRow + count > m_height) {
        m_error = QStringLiteral("no such row");
        return false;
    }
    if (m_canvas.empty())
        decodeFrame();
    const std::size_t rowBytes = std::size_t(m_width) * 3;
    for (int i = 0; i < count; ++i, ++m_nextRow)
        std::memcpy(dest + i * stride, m_canvas.data() + std::size_t(m_nextRow) * rowBytes,
                    rowBytes);
    return true;
}

void GifSource::finish()
{
    // A frame that was never read is still decoded here, so its damage is found. m_gif is null
    // after decodeFrame or after a failed open, which skips this step.
    if (m_canvas.empty() && m_gif)
        decodeFrame();
    m_canvas = {};
    close();
}

} // namespace tessarine
