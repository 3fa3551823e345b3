#pragma once

// Reference tile writers for the tests: each takes a whole cell picture (any
// QImage) and stores it at its own size the plain way, with TurboJPEG for
// JPEG and a row-by-row BMP writer. The product's streaming encoders must
// give the very same bytes; the tests compare against these.

#include "engine/encode/tilestatus.h"
#include "engine/split/grid.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace tessarine {

// A 24-bit bottom-up Windows bitmap, written through SafeFile. Throws Failure
// when the file cannot be written or the picture is empty.
void SaveBMP(const QImage &cell, const QString &path);

// The BMP file's bytes for cell, as SaveBMP writes them.
QByteArray encodeBMP(const QImage &cell);

// A baseline JFIF file at the given quality (4:2:0 chroma subsampling;
// quality values above 100 are taken as 100). Throws Failure 5 "Cannot save
// the image. GDI+ Error:" + a JpegStatus number.
void SaveJPG(const QImage &cell, const QString &path, std::uint8_t quality);

// The JPEG bytes of cell; on failure returns an empty array and sets status.
QByteArray encodeJPG(const QImage &cell, std::uint8_t quality, int &status);

// The picture of cell n (0-based) of the cutter's grid: a read-only view into
// its source picture. Throws Failure 9 when n lies outside the grid, Failure
// 5 when no source picture is set.
QImage cellPicture(const TileCutter &cutter, int n);

// The whole page for tiles in cell order, with `columns` cells a row, built
// from the page's own parts and row rule (htmlpage.h).
QString buildPage(const QStringList &references, int columns);

} // namespace tessarine
