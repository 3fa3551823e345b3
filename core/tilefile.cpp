#include "core/tilefile.h"

#include "core/interrupt.h"
#include "core/safefile.h"
#include "engine/jpegerrors.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cstring>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace tessarine {

// ---------------------------------------------------------------- TileFile

TileFile::~TileFile()
{
    discard();
}

#ifdef Q_OS_UNIX

bool TileFile::open(const QString &path)
{
    discard();
    if (path.isEmpty())
        return false;
    m_path = path;
    const QByteArray target = QFile::encodeName(path);
    struct stat info;
    mode_t mode = 0666;
    bool exists = false;
    if (::lstat(target.constData(), &info) == 0) {
        // Links, folders and read-only files (which SafeFile makes writable
        // before replacing them) go the careful way. A file we may not write
        // (another user's) is replaced all the same: the rename needs only
        // the folder's permission, and its failure is reported as such.
        if (!S_ISREG(info.st_mode) || !(info.st_mode & S_IWUSR))
            return false;
        exists = true;
        mode = info.st_mode & 0777;
    } else if (errno != ENOENT) {
        return false;
    }
    static std::atomic<unsigned> counter{0};
    interrupt::removeStaleTemporaries(target.left(target.lastIndexOf('/') + 1));
    // The temporary is hidden ("." + name + ".~PID-N") and known to the
    // interrupt registry, which removes it if the run is stopped; once
    // stopped, no new temporary is begun.
    interrupt::beginTemporary([&]() -> QByteArray {
        for (int attempt = 0; attempt < 16; ++attempt) {
            m_temp = interrupt::temporaryNameFor(target, counter.fetch_add(1));
            m_fd = ::open(m_temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          exists ? 0600 : mode);
            if (m_fd >= 0 || errno != EEXIST)
                break;
        }
        if (m_fd < 0)
            m_temp.clear();
        return m_temp;
    });
    if (m_fd < 0) {
        m_temp.clear();
        return false;
    }
    if (exists)
        ::fchmod(m_fd, mode);
    return true;
}

void TileFile::writeAt(std::int64_t offset, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(m_fd, data, size, off_t(offset));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        data += written;
        size -= std::size_t(written);
        offset += written;
    }
}

void TileFile::commit()
{
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(m_temp.constData());
        interrupt::forgetTemporary(m_temp);
        m_temp.clear();
        fail(error);
    }
    // Under the registry's lock, so a stop sees either the final file or the
    // temporary, never a rename half done.
    const QByteArray temp = m_temp;
    interrupt::finishTemporary(temp, [&] {
        if (::rename(temp.constData(), QFile::encodeName(m_path).constData()) != 0) {
            const int error = errno;
            ::unlink(temp.constData());
            m_temp.clear();
            fail(error);
        }
    });
    m_temp.clear();
}

void TileFile::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.isEmpty()) {
        ::unlink(m_temp.constData());
        interrupt::forgetTemporary(m_temp);
        m_temp.clear();
    }
}

// The same numbers and texts as SafeFile's failures.
void TileFile::fail(int error)
{
    discard();
    WriteProblem problem = WriteProblem::Other;
    if (error == EACCES || error == EPERM || error == EROFS)
        problem = WriteProblem::Permission;
    else if (error == ENOSPC || error == EDQUOT)
        problem = WriteProblem::DiskFull;
    throwWriteFailure(m_path, problem, QString::fromLocal8Bit(std::strerror(error)));
}

#else // elsewhere every tile takes SafeFile's way

bool TileFile::open(const QString &)
{
    return false;
}
void TileFile::writeAt(std::int64_t, const char *, std::size_t)
{
}
void TileFile::commit()
{
}
void TileFile::discard()
{
}
void TileFile::fail(int)
{
    throw Failure(ErrorNumber::PathFileAccessError, QStringLiteral("Path/File access error"));
}

#endif

void writeFileQuickly(const QString &path, const QByteArray &bytes)
{
    {
        TileFile file;
        if (file.open(path)) {
            try {
                file.writeAt(0, bytes.constData(), std::size_t(bytes.size()));
                file.commit();
                return;
            } catch (const Failure &) {
                // SafeFile tries again below and reports in its own words.
            }
        }
    }
    writeFileSafely(path, bytes);
}

// --------------------------------------------------------- JpegCellEncoder

struct JpegCellEncoder::State
{
    jpeg_compress_struct info;
    JpegErrors errors;
    jpeg_destination_mgr destination;
    QByteArray *bytes = nullptr;
    bool active = false;
};

// The output grows in the encoder's own QByteArray, kept from tile to tile.
static JpegCellEncoder::State *stateOf(j_compress_ptr info)
{
    return static_cast<JpegCellEncoder::State *>(info->client_data);
}

static void initDestination(j_compress_ptr info)
{
    QByteArray &bytes = *stateOf(info)->bytes;
    if (bytes.size() < 64 * 1024)
        bytes.resize(64 * 1024);
    info->dest->next_output_byte = reinterpret_cast<JOCTET *>(bytes.data());
    info->dest->free_in_buffer = std::size_t(bytes.size());
}

static boolean emptyOutputBuffer(j_compress_ptr info)
{
    QByteArray &bytes = *stateOf(info)->bytes;
    const qsizetype used = bytes.size();
    bytes.resize(used * 2);
    info->dest->next_output_byte = reinterpret_cast<JOCTET *>(bytes.data()) + used;
    info->dest->free_in_buffer = std::size_t(bytes.size() - used);
    return TRUE;
}

static void termDestination(j_compress_ptr info)
{
    QByteArray &bytes = *stateOf(info)->bytes;
    bytes.resize(bytes.size() - qsizetype(info->dest->free_in_buffer));
}

// The JPEG tiles' settings, all of them: baseline JFIF, YCbCr with 4:2:0
// chroma subsampling, libjpeg's standard tables scaled to the quality,
// Huffman tables of the standard (not optimised), no restart markers, and the
// integer DCT at quality 96 and above, the fast one below (TurboJPEG's own
// choice for a 4:2:0 file). Nothing is read from the environment.
static void applyJpegSettings(jpeg_compress_struct *info, int quality)
{
    jpeg_set_defaults(info);
    jpeg_set_quality(info, quality, TRUE);
    info->dct_method = quality >= 96 ? JDCT_ISLOW : JDCT_FASTEST;
    jpeg_set_colorspace(info, JCS_YCbCr);
    info->comp_info[0].h_samp_factor = 2;
    info->comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < 3; ++c) {
        info->comp_info[c].h_samp_factor = 1;
        info->comp_info[c].v_samp_factor = 1;
    }
}

// A profile travels in APP2 markers of at most 65519 bytes each, 255 of them
// at most; one larger than that cannot be carried and is left out.
constexpr qsizetype kMostIccBytes = qsizetype(65519) * 255;

static void startCompress(jpeg_compress_struct *info, int width, int height, int quality, bool rgb,
                          const QByteArray &iccProfile)
{
    info->image_width = JDIMENSION(width);
    info->image_height = JDIMENSION(height);
    info->input_components = 3;
    info->in_color_space = rgb ? JCS_EXT_RGB : JCS_EXT_BGR;
    applyJpegSettings(info, quality);
    jpeg_start_compress(info, TRUE);
    if (!iccProfile.isEmpty() && iccProfile.size() <= kMostIccBytes)
        jpeg_write_icc_profile(info, reinterpret_cast<const JOCTET *>(iccProfile.constData()),
                               unsigned(iccProfile.size()));
}

static bool writeRows(jpeg_compress_struct *info, const unsigned char *first, std::ptrdiff_t stride,
                      int count)
{
    int done = 0;
    while (done < count) {
        JSAMPROW rows[64];
        const int batch = std::min(count - done, 64);
        for (int i = 0; i < batch; ++i)
            rows[i] = const_cast<JSAMPROW>(first + (done + i) * stride);
        const JDIMENSION taken = jpeg_write_scanlines(info, rows, JDIMENSION(batch));
        if (taken == 0)
            return false;
        done += int(taken);
    }
    return true;
}

JpegCellEncoder::JpegCellEncoder()
    : d(std::make_unique<State>())
{
    d->info.err = initJpegErrors(d->errors);
    jpeg_create_compress(&d->info);
    d->info.client_data = d.get();
    d->bytes = &m_bytes;
    d->destination.init_destination = initDestination;
    d->destination.empty_output_buffer = emptyOutputBuffer;
    d->destination.term_destination = termDestination;
    d->info.dest = &d->destination;
}

JpegCellEncoder::~JpegCellEncoder()
{
    jpeg_destroy_compress(&d->info);
}

bool JpegCellEncoder::begin(int width, int height, std::uint8_t quality, bool rgb,
                            const QByteArray &iccProfile)
{
    abandon();
    if (width <= 0 || height <= 0)
        return false;
    m_bytes.resize(std::max<qsizetype>(m_bytes.capacity(), 64 * 1024));
    d->active = guarded(d->errors, [&] {
        startCompress(&d->info, width, height, std::min<int>(quality, 100), rgb, iccProfile);
    });
    if (!d->active)
        jpeg_abort_compress(&d->info);
    return d->active;
}

bool JpegCellEncoder::addRows(const unsigned char *first, std::ptrdiff_t stride, int count)
{
    if (!d->active)
        return false;
    bool written = false;
    if (!guarded(d->errors, [&] { written = writeRows(&d->info, first, stride, count); })
        || !written) {
        abandon();
        return false;
    }
    return true;
}

bool JpegCellEncoder::finish()
{
    if (!d->active)
        return false;
    d->active = false;
    if (!guarded(d->errors, [&] { jpeg_finish_compress(&d->info); })) {
        jpeg_abort_compress(&d->info);
        return false;
    }
    return true;
}

void JpegCellEncoder::abandon()
{
    if (d->active) {
        jpeg_abort_compress(&d->info);
        d->active = false;
    }
}

// ----------------------------------------------------------- BmpCellWriter

void bmpHeader(unsigned char *header, int width, int height, quint32 rowBytes)
{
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

void BmpCellWriter::begin(const QString &path, int width, int height, bool rgb)
{
    abandon();
    m_path = path;
    m_rgb = rgb;
    m_width = width;
    m_height = height;
    m_nextRow = 0;
    m_failure.reset();
    m_rowBytes = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
    const quint64 imageBytes = quint64(m_rowBytes) * quint64(height);
    const std::int64_t fileBytes = std::int64_t(BmpHeaderSize + imageBytes);
    m_direct = m_file.open(path);
    if (imageBytes > 0xffffffffull - BmpHeaderSize) {
        m_file.discard();
        throw Failure(ErrorNumber::InvalidPicture,
                      QStringLiteral("Picture too large for a BMP file"));
    }
    unsigned char header[BmpHeaderSize];
    bmpHeader(header, width, height, quint32(m_rowBytes));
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
        char *row = out + std::size_t(count - 1 - i) * m_rowBytes;
        const unsigned char *in = first + i * stride;
        if (m_rgb) {
            for (std::size_t x = 0; x < pixels; x += 3) {
                row[x] = char(in[x + 2]);
                row[x + 1] = char(in[x + 1]);
                row[x + 2] = char(in[x]);
            }
        } else {
            std::memcpy(row, in, pixels);
        }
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
        const Failure failure = *m_failure;
        abandon();
        throw failure;
    }
    if (m_direct) {
        m_file.commit();
    } else {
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

} // namespace tessarine
