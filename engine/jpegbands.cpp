#include "jpegbands.h"

#include "pictureloader.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tessarine {

namespace {

struct ErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    char warning[JMSG_LENGTH_MAX]; // the first warning
};

void errorExit(j_common_ptr info)
{
    auto *errors = reinterpret_cast<ErrorManager *>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings (damaged data decoded as far as it goes) are not failures, as for
// the whole-picture loader: the first is kept for the caller, nothing is
// printed. libjpeg passes only the first one here.
void outputMessage(j_common_ptr info)
{
    auto *errors = reinterpret_cast<ErrorManager *>(info->err);
    if (errors->warning[0] == '\0')
        (*info->err->format_message)(info, errors->warning);
}

// The sampling layouts TurboJPEG recognises for three components: the first
// component's factors, the other two at 1 x 1.
bool knownLayout(const jpeg_decompress_struct &info)
{
    if (info.num_components == 1)
        return info.jpeg_color_space == JCS_GRAYSCALE;
    if (info.num_components != 3
        || (info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_RGB))
        return false;
    for (int c = 1; c < 3; ++c)
        if (info.comp_info[c].h_samp_factor != 1 || info.comp_info[c].v_samp_factor != 1)
            return false;
    const int h = info.comp_info[0].h_samp_factor, v = info.comp_info[0].v_samp_factor;
    return (h == 1 && v == 1) || (h == 2 && v == 1) || (h == 2 && v == 2) || (h == 1 && v == 2)
           || (h == 4 && v == 1);
}

std::FILE *openForReading(const QString &path)
{
#ifdef Q_OS_WIN
    return _wfopen(reinterpret_cast<const wchar_t *>(path.utf16()), L"rb");
#else
    // A regular file only: opening a named pipe would wait for a writer
    // forever, so the open does not wait and the file's kind is checked.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE *file = ::fdopen(fd, "rb");
    if (!file)
        ::close(fd);
    return file;
#endif
}

} // namespace

struct JpegBandReader::State
{
    jpeg_decompress_struct info;
    ErrorManager errors;
    std::FILE *file = nullptr;
    bool created = false;
    bool started = false;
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
    m_damage = QString::fromUtf8(d->errors.warning);
    if (d->created)
        jpeg_destroy_decompress(&d->info);
    if (d->file)
        std::fclose(d->file);
    d.reset();
}

// libjpeg reports fatal errors by a long jump back into the function that
// called it; the functions holding setjmp keep no object with a destructor
// alive across those calls.
static bool readHeader(jpeg_decompress_struct *info, ErrorManager *errors)
{
    if (setjmp(errors->jump))
        return false;
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK)
        return false;
    return true;
}

static bool startDecompress(jpeg_decompress_struct *info, ErrorManager *errors)
{
    if (setjmp(errors->jump))
        return false;
    return jpeg_start_decompress(info) != 0;
}

static bool finishDecompress(jpeg_decompress_struct *info, ErrorManager *errors)
{
    if (setjmp(errors->jump))
        return false;
    jpeg_finish_decompress(info);
    return true;
}

static bool readScanlines(jpeg_decompress_struct *info, ErrorManager *errors,
                          unsigned char *dest, std::ptrdiff_t stride, int count)
{
    if (setjmp(errors->jump))
        return false;
    int done = 0;
    while (done < count) {
        JSAMPROW rows[16];
        const int want = count - done < 16 ? count - done : 16;
        for (int i = 0; i < want; ++i)
            rows[i] = dest + (done + i) * stride;
        const JDIMENSION got = jpeg_read_scanlines(info, rows, JDIMENSION(want));
        if (got == 0)
            return false;
        done += int(got);
    }
    return true;
}

bool JpegBandReader::open(const QString &path)
{
    if (!openHeader(path))
        return false;
    d->info.out_color_space = JCS_EXT_BGR;
    // A file of several scans is read whole when decoding starts; that is
    // done here, so that a damaged one fails now and is left to the loader.
    if (jpeg_has_multiple_scans(&d->info)) {
        if (!startDecompress(&d->info, &d->errors)) {
            close();
            return false;
        }
        d->started = true;
        if (d->info.output_components != 3 || int(d->info.output_width) != width()
            || int(d->info.output_height) != height()) {
            close();
            return false;
        }
    }
    return true;
}

bool JpegBandReader::openHeader(const QString &path)
{
    close();
    m_damage.clear();
    d = std::make_unique<State>();
    d->file = openForReading(path);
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

    d->info.err = jpeg_std_error(&d->errors.base);
    d->errors.base.error_exit = errorExit;
    d->errors.base.output_message = outputMessage;
    d->errors.message[0] = '\0';
    d->errors.warning[0] = '\0';
    jpeg_create_decompress(&d->info);
    d->created = true;
    jpeg_stdio_src(&d->info, d->file);
    if (!readHeader(&d->info, &d->errors) || !knownLayout(d->info)) {
        close();
        return false;
    }
    const qint64 w = d->info.image_width, h = d->info.image_height;
    if (w <= 0 || h <= 0 || w * h > kMaxPicturePixels) {
        close();
        return false;
    }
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
    if (!d->started) {
        // Decoding starts with the first rows asked for (a progressive file is
        // read whole at this point), so a picture opened only to learn its
        // size costs its header alone.
        if (!startDecompress(&d->info, &d->errors))
            return false;
        d->started = true;
        if (d->info.output_components != 3 || int(d->info.output_width) != width()
            || int(d->info.output_height) != height())
            return false;
    }
    if (count <= 0)
        return true;
    if (int(d->info.output_scanline) + count > int(d->info.output_height))
        return false;
    return readScanlines(&d->info, &d->errors, dest, stride, count);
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
            readable = readScanlines(&d->info, &d->errors, row.get(), std::ptrdiff_t(rowBytes), 1);
        // A failure past the rows already given still leaves them whole: it
        // counts as damage, not as a picture that cannot be read.
        if (readable && !finishDecompress(&d->info, &d->errors))
            readable = false;
        if (!readable && d->errors.warning[0] == '\0')
            std::snprintf(d->errors.warning, sizeof d->errors.warning, "%s",
                          d->errors.message[0] != '\0' ? d->errors.message
                                                        : "the data ends before its last row");
    }
    close();
}

QString JpegBandReader::damageText() const
{
    return d ? QString::fromUtf8(d->errors.warning) : m_damage;
}

} // namespace tessarine
