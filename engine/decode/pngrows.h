#pragma once

// The rows of a plain PNG (8 bits a sample, 3 or 4 samples a pixel, not
// interlaced) read straight from its IDAT chunks: zlib inflates, on a
// thread of its own, and the filters are undone here a pixel at a time
// (libspng undoes the common Paeth filter a byte at a time, which costs as
// much as the inflating on a large photograph).
//
// It takes no chances: a row is given only when it and the row after it
// came from IDAT chunks whose checksums were right, zlib took every byte
// without complaint and both rows' filters were known ones; the last row
// also needs the zlib stream to end right after it, checksum and all, and
// no IDAT chunk to follow. At anything else
// next() says no, and the caller reads the rows from there on with libspng,
// which alone decides what is damage: the rows given here are the ones
// libspng gives, byte for byte.

#include <QString>

#include <cstddef>
#include <memory>

namespace tessarine {

class PngRowInflater
{
public:
    PngRowInflater();
    ~PngRowInflater();
    PngRowInflater(const PngRowInflater &) = delete;
    PngRowInflater &operator=(const PngRowInflater &) = delete;

    // Opens the file a second time and finds its first IDAT chunk; false
    // when this reader is not to be used (the caller reads with libspng).
    bool start(const QString &path, int width, int height, int samples);
    // Undoes the next row's filter into out (width x samples bytes, red
    // first); false when the row cannot be given (see above): the reader is
    // spent then.
    bool next(unsigned char *out);

private:
    struct Inflate;
    std::unique_ptr<Inflate> d;
};

} // namespace tessarine
