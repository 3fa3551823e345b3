#pragma once

// Decoding a JPEG file a few rows at a time, so that cutting a picture needs
// memory for a band of rows only, whatever the picture's height.
//
// The rows come out as 24-bit blue, green, red pixels (the BMP byte order;
// the JPEG tile encoder reads it as well) and are the same pixels the whole-
// picture loader decodes, channel for channel. Only files the whole-picture
// loader would decode with libjpeg-turbo into RGB are taken (one grey or
// three colour components, a sampling layout TurboJPEG knows); open() says
// no to every other file, and to every file whose header fails, so that the
// caller can leave those to the loader and its exact failure reports.

#include <QString>

#include <cstddef>
#include <memory>

namespace tessarine {

class JpegBandReader
{
public:
    JpegBandReader();
    ~JpegBandReader();
    JpegBandReader(const JpegBandReader &) = delete;
    JpegBandReader &operator=(const JpegBandReader &) = delete;

    // Opens the file and reads its header (nothing more: decoding starts with
    // the first readRows). False when the file is not one this reader
    // streams or the header is damaged; nothing is reported.
    bool open(const QString &path);
    // The size of a JPEG this reader would take, from its header alone.
    static bool readSize(const QString &path, int &width, int &height);
    int width() const;
    int height() const;

    // Decodes the next `count` rows into dest, rows `stride` bytes apart.
    // False on a fatal decoding failure (errorText() then says what failed);
    // damaged data that libjpeg-turbo decodes as far as it goes is no failure
    // (damageText() says what it met).
    bool readRows(unsigned char *dest, std::ptrdiff_t stride, int count);
    QString errorText() const;

    // Reads the rest of the file (the rows not asked for and the end of the
    // data, a few rows at most past a grid), so that damage there is seen as
    // well, then closes it.
    void finish();
    // What was wrong in the data decoded so far, in the decoder's words (the
    // first thing it met), or an empty text; kept after close() until the
    // next open().
    QString damageText() const;

    // Stops decoding; the rest of the file is never read. Also done by the
    // destructor.
    void close();

private:
    bool openHeader(const QString &path);

    struct State;
    std::unique_ptr<State> d;
    QString m_damage;
};

} // namespace tessarine
