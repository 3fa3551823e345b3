/*
 * Encodes a cell as BMP or JPEG bytes or saves it to a file, cuts a cell view out of a cutter's
 * source picture, and builds the page from its parts. readableCell brings any picture to one of
 * four pixel formats that both writers read directly. writeBmp streams the header and then the
 * padded rows, bottom row first, into a sink; encodeBMP's sink appends to a byte array and
 * SaveBMP's writes through SafeFile and then commits. encodeJPG hands the pixel memory straight to
 * TurboJPEG and reports failure through a status number. SaveJPG turns every failure, the file's
 * included, into one Failure carrying that number.
 */
#include "tests/support/referencewriters.h"

#include "core/errortrap.h"
#include "core/safefile.h"
#include "engine/encode/bmptile.h"
#include "engine/split/htmlpage.h"

#include <turbojpeg.h>

#include <algorithm>
#include <memory>

namespace tessarine {

namespace {

// The cell in a pixel format both writers read directly; other formats are
// converted (a copy) first.
QImage readableCell(const QImage &cell)
{
    switch (cell.format()) {
    case QImage::Format_RGB888:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_Grayscale8: return cell;
    default:
        // A picture with an alpha channel becomes ARGB32 and any other becomes RGB888, for example
        // Format_RGB16. Both writers later drop the alpha.
        return cell.convertToFormat(cell.hasAlphaChannel() ? QImage::Format_ARGB32
                                                           : QImage::Format_RGB888);
    }
}

// One source row as BMP's blue, green, red byte triples.
void toBgrRow(const QImage &image, int y, uchar *out)
{
    const uchar *in = image.constScanLine(y);
    const int width = image.width();
    switch (image.format()) {
    case QImage::Format_RGB888:
        for (int x = 0; x < width; ++x, in += 3, out += 3) {
            // RGB888 stores red, green, blue in memory, so the bytes are swapped end for end.
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
        break;
    case QImage::Format_Grayscale8:
        for (int x = 0; x < width; ++x, ++in, out += 3)
            out[0] = out[1] = out[2] = in[0];
        break;
    // RGB32 and ARGB32 are read as QRgb words, so the machine's byte order does not matter here.
    default: { // 32-bit 0xAARRGGBB
        const QRgb *pixels = reinterpret_cast<const QRgb *>(in);
        for (int x = 0; x < width; ++x, out += 3) {
            out[0] = uchar(qBlue(pixels[x]));
            out[1] = uchar(qGreen(pixels[x]));
            out[2] = uchar(qRed(pixels[x]));
        }
    }
    }
}

template<typename Sink>
void writeBmp(const QImage &cell, Sink &&sink)
{
    if (cell.isNull())
        throw Failure(ErrorNumber::InvalidPicture, QStringLiteral("Invalid picture"));
    const QImage image = readableCell(cell);
    // Each row is padded to a multiple of 4 bytes. Width 10 gives 30 bytes, and (30 + 3) & ~3
    // gives 32.
    const quint32 rowBytes = (quint32(image.width()) * 3 + 3) & ~3u;
    // The pixel data plus the header must fit BMP's 32-bit size field. The product is taken in 64
    // bits so that it cannot wrap.
    if (quint64(rowBytes) * quint64(image.height()) > 0xffffffffull - BmpHeaderSize)
        throw Failure(ErrorNumber::InvalidPicture,
                      QStringLiteral("Picture too large for a BMP file"));
    uchar header[BmpHeaderSize];
    bmpHeader(header, image.width(), image.height(), rowBytes);
    sink(reinterpret_cast<const char *>(header), BmpHeaderSize);
    // The row buffer is zeroed once, and toBgrRow writes only width * 3 bytes, so the padding
    // bytes stay zero in every row.
    QByteArray row(qsizetype(rowBytes), '\0');
    // BMP stores rows bottom-up, so the source's last row is written first.
    for (int y = image.height() - 1; y >= 0; --y) {
        toBgrRow(image, y, reinterpret_cast<uchar *>(row.data()));
        sink(row.constData(), row.size());
    }
}

// Owns the TurboJPEG handle for one encode. tjInitCompress can return null, which the caller
// checks before use.
struct TjCompressor
{
    tjhandle handle = tjInitCompress();
    ~TjCompressor()
    {
        if (handle)
            tjDestroy(handle);
    }
};

} // namespace

QByteArray encodeBMP(const QImage &cell)
{
    QByteArray bytes;
    writeBmp(cell, [&](const char *data, qsizetype size) { bytes.append(data, size); });
    return bytes;
}

void SaveBMP(const QImage &cell, const QString &path)
{
    // The picture is checked before SafeFile is created.
    if (cell.isNull())
        throw Failure(ErrorNumber::InvalidPicture, QStringLiteral("Invalid picture"));
    SafeFile file(path);
    writeBmp(cell, [&](const char *data, qsizetype size) { file.write(data, size); });
    // Reached only after every row was written; an exception from writeBmp skips it.
    file.commit();
}

QByteArray encodeJPG(const QImage &cell, std::uint8_t quality, int &status)
{
    status = JpegStatus::Ok;
    // The tests show this status as "GDI+ Error:2" once SaveJPG reports it.
    if (cell.isNull() || cell.width() <= 0 || cell.height() <= 0) {
        status = JpegStatus::InvalidParameter;
        return {};
    }
    const QImage image = readableCell(cell);
    int pixelFormat = TJPF_RGB;
    // Colour pictures are encoded with 4:2:0 chroma subsampling. Grayscale uses TJSAMP_GRAY, which
    // gives a single component.
    int subsampling = TJSAMP_420;
    switch (image.format()) {
    case QImage::Format_RGB888: pixelFormat = TJPF_RGB; break;
    case QImage::Format_Grayscale8:
        pixelFormat = TJPF_GRAY;
        subsampling = TJSAMP_GRAY;
        break;
    default: // 32-bit 0xAARRGGBB, stored B, G, R, A in memory on little-endian machines
        // An ARGB32 word lies in memory as B, G, R, A on little-endian machines and as A, R, G, B
        // on big-endian ones. The X formats make TurboJPEG ignore the alpha byte.
        pixelFormat = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? TJPF_BGRX : TJPF_XRGB;
    }
    TjCompressor compressor;
    if (!compressor.handle) {
        status = JpegStatus::OutOfMemory;
        return {};
    }
    unsigned char *jpeg = nullptr;
    unsigned long jpegSize = 0;
    // The pitch is bytesPerLine, so Qt's padded scanlines are read correctly. The null buffer lets
    // TurboJPEG allocate the output. A quality of 255 is clamped to 100.
    const int result = tjCompress2(compressor.handle, image.constBits(), image.width(),
                                   int(image.bytesPerLine()), image.height(), pixelFormat, &jpeg,
                                   &jpegSize, subsampling, std::min<int>(quality, 100), 0);
    if (result != 0 || !jpeg) {
        tjFree(jpeg);
        status = JpegStatus::EncoderFailed;
        return {};
    }
    // The bytes are copied into the QByteArray before TurboJPEG's buffer is freed.
    QByteArray bytes(reinterpret_cast<const char *>(jpeg), qsizetype(jpegSize));
    tjFree(jpeg);
    return bytes;
}

void SaveJPG(const QImage &cell, const QString &path, std::uint8_t quality)
{
    int status = JpegStatus::Ok;
    const QByteArray bytes = encodeJPG(cell, quality, status);
    // The file is written only when encoding succeeded. A Failure from writeFileSafely becomes
    // FileError, which the tests see as status 7.
    if (status == JpegStatus::Ok) {
        try {
            writeFileSafely(path, bytes);
        } catch (const Failure &) {
            status = JpegStatus::FileError;
        }
    }
    // Encoder and file failures alike become InvalidProcedureCall with the status number appended,
    // for example "GDI+ Error:7".
    if (status != JpegStatus::Ok)
        throw Failure(ErrorNumber::InvalidProcedureCall,
                      QStringLiteral("Cannot save the image. GDI+ Error:")
                          + QString::number(status));
}

QImage cellPicture(const TileCutter &cutter, int n)
{
    const QImage &source = cutter.sourcePicture();
    if (source.isNull())
        throw Failure(ErrorNumber::InvalidProcedureCall,
                      QStringLiteral("Invalid procedure call or argument"));
    if (cutter.rows() <= 0 || cutter.columns() <= 0 || n < 0 || n >= cutter.cellCount())
        throw Failure(ErrorNumber::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    const QRect rect = cutter.cellRect(n);
    // The cell's first pixel lies rect.x() * bytesPerPixel bytes into the scanline at rect.y().
    // For an RGB888 cell at x = 10 that is 30 bytes in.
    const int bytesPerPixel = source.depth() / 8;
    const uchar *first = source.constScanLine(rect.y()) + qsizetype(rect.x()) * bytesPerPixel;
    // No pixels are copied: the cell shares the source's memory and stride, so the source picture
    // must outlive it.
    QImage cell(first, rect.width(), rect.height(), source.bytesPerLine(), source.format());
    // Indexed pixel values mean nothing without the source's palette.
    if (source.format() == QImage::Format_Indexed8)
        cell.setColorTable(source.colorTable());
    return cell;
}

QString buildPage(const QStringList &references, int columns)
{
    QString page = QLatin1String(Page::Head) + QLatin1String(Page::RowStart);
    // A row holds `columns` cells; the cell after a full row closes it and
    // opens the next. With no columns at all every cell opens a row.
    int column = 1; // the next cell's place in its row, from 1
    for (const QString &reference : references) {
        if (column > columns) {
            page += QLatin1String(Page::RowEnd) + QLatin1String(Page::RowStart);
            column = 1;
        }
        page += pageCell(reference);
        ++column;
    }
    return page + QLatin1String(Page::Tail);
}

} // namespace tessarine
