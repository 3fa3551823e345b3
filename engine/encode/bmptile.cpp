/*
 * Writes each tile as a 24-bit bottom-up BMP file, either straight into a TileFile or, when its
 * open declines, into one in-memory copy of the whole file. begin() writes the header, and each
 * addRows() batch is turned into file order, last row first, and placed at its own offset, so
 * batches can arrive top-first while the file is stored bottom-up. A failed direct write is kept
 * rather than thrown: later batches are skipped and finish() throws it. BmpTileEncoder only
 * forwards the CellEncoder calls to a BmpCellWriter.
 */
#include "engine/encode/bmptile.h"

#include "core/safefile.h"
#include "engine/encode/cellencoder.h"

#include <QtEndian>

#include <cstring>

namespace tessarine {

// ----------------------------------------------------------- BmpCellWriter

void bmpHeader(unsigned char *header, int width, int height, quint32 rowBytes)
{
    // Fields not set below, the compression and colour counts among them, stay zero.
    std::memset(header, 0, BmpHeaderSize);
    const quint32 imageBytes = rowBytes * quint32(height);
    header[0] = 'B';
    header[1] = 'M';
    qToLittleEndian<quint32>(BmpHeaderSize + imageBytes, header + 2);
    qToLittleEndian<quint32>(BmpHeaderSize, header + 10);
    qToLittleEndian<quint32>(40, header + 14);
    qToLittleEndian<quint32>(quint32(width), header + 18);
    qToLittleEndian<quint32>(quint32(height), header + 22); // positive: rows stored bottom-up
    qToLittleEndian<quint16>(1, header + 26);
    qToLittleEndian<quint16>(24, header + 28);
    qToLittleEndian<quint32>(imageBytes, header + 34);
    qToLittleEndian<quint32>(2835, header + 38); // 72 dots per inch
    qToLittleEndian<quint32>(2835, header + 42);
}

void BmpCellWriter::begin(const QString &path, int width, int height, ChannelOrder channels)
{
    abandon();
    m_path = path;
    m_channels = channels;
    m_width = width;
    m_height = height;
    m_nextRow = 0;
    m_failure.reset();
    // Each row is padded up to four bytes: a width of 5 gives 15 bytes, (15 + 3) & ~3 = 16.
    m_rowBytes = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
    const quint64 imageBytes = quint64(m_rowBytes) * quint64(height);
    const std::int64_t fileBytes = std::int64_t(BmpHeaderSize + imageBytes);
    m_direct = m_file.open(path);
    // The header stores sizes in 32 bits, so the file opened just above is discarded before
    // throwing.
    if (imageBytes > 0xffffffffull - BmpHeaderSize) {
        m_file.discard();
        throw Failure(ErrorNumber::InvalidPicture,
                      QStringLiteral("Picture too large for a BMP file"));
    }
    unsigned char header[BmpHeaderSize];
    bmpHeader(header, width, height, quint32(m_rowBytes));
    // A failed header write is only recorded here; addRows() then does nothing, and finish()
    // throws the failure.
    if (m_direct) {
        try {
            m_file.writeAt(0, reinterpret_cast<const char *>(header), BmpHeaderSize);
        } catch (const Failure &failure) {
            m_failure = failure;
        }
    } else {
        m_whole.resize(qsizetype(fileBytes));
        std::memcpy(m_whole.data(), header, BmpHeaderSize);
    }
}

void BmpCellWriter::addRows(const unsigned char *first, std::ptrdiff_t stride, int count)
{
    if (m_failure || count <= 0)
        return;
    // Rows m_nextRow .. last lie bottom-up in one stretch of the file.
    const int last = m_nextRow + count - 1;
    // For a height of 10, with row 0 next and a batch of 3, last is 2 and the batch starts at 54 +
    // 7 * m_rowBytes, so rows 2, 1 and 0 follow one another to the end of the file.
    const std::int64_t offset = BmpHeaderSize
        + std::int64_t(m_height - 1 - last) * std::int64_t(m_rowBytes);
    char *out;
    if (m_direct) {
        m_scratch.resize(qsizetype(m_rowBytes) * count);
        out = m_scratch.data();
    } else {
        out = m_whole.data() + offset;
    }
    const std::size_t pixels = std::size_t(m_width) * 3;
    for (int i = 0; i < count; ++i) {
        // The batch's first row goes last in the stretch, matching the bottom-up order.
        char *row = out + std::size_t(count - 1 - i) * m_rowBytes;
        const unsigned char *in = first + i * stride;
        // BMP stores blue first, so red-first rows have their outer two bytes swapped.
        if (m_channels == ChannelOrder::RedFirst) {
            for (std::size_t x = 0; x < pixels; x += 3) {
                row[x] = char(in[x + 2]);
                row[x + 1] = char(in[x + 1]);
                row[x + 2] = char(in[x]);
            }
        } else {
            std::memcpy(row, in, pixels);
        }
        // The padding is zeroed on every row because m_scratch and m_whole are reused from batch
        // to batch.
        std::memset(row + pixels, 0, m_rowBytes - pixels);
    }
    m_nextRow += count;
    if (m_direct) {
        try {
            m_file.writeAt(offset, m_scratch.constData(), std::size_t(m_scratch.size()));
        } catch (const Failure &failure) {
            m_failure = failure;
        }
    }
}

void BmpCellWriter::finish()
{
    if (m_failure) {
        // The failure is copied out first because abandon() clears m_failure.
        const Failure failure = *m_failure;
        abandon();
        throw failure;
    }
    if (m_direct) {
        m_file.commit();
    } else {
        // Moving the bytes out lets the buffer go even when writeFileSafely throws.
        const QByteArray whole = std::move(m_whole);
        m_whole = QByteArray();
        writeFileSafely(m_path, whole);
    }
}

void BmpCellWriter::abandon()
{
    m_file.discard();
    m_whole = QByteArray();
    m_failure.reset();
}

namespace {

// The BMP writer writes its file itself and reports as the file writer does.
class BmpTileEncoder final : public CellEncoder
{
public:
    void begin(const CellSpec &cell) override
    {
        m_writer.begin(cell.path, cell.width, cell.height, cell.channels);
    }
    void addRows(const unsigned char *first, std::ptrdiff_t stride, int count) override
    {
        m_writer.addRows(first, stride, count);
    }
    void finish() override { m_writer.finish(); }
    void abandon() override { m_writer.abandon(); }

private:
    BmpCellWriter m_writer;
};

} // namespace

std::unique_ptr<CellEncoder> makeBmpTileEncoder()
{
    return std::make_unique<BmpTileEncoder>();
}

} // namespace tessarine
