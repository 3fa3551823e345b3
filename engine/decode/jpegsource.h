#pragma once

// Decoding a JPEG file a few rows at a time through libjpeg, so that cutting
// a picture needs memory for a band of rows only, whatever its height.
//
// Everything libjpeg decodes is taken: one grey or three colour components
// at any sampling, progressive and arithmetic-coded files, and CMYK or YCCK
// (turned into RGB as Qt's JPEG reader turns them, the ink values taken as
// Adobe writes them). open() says no to every other file and to every file
// whose header fails, and openFailure() then says why.

#include "engine/decode/picturesource.h"

#include <QString>

#include <cstddef>
#include <memory>

namespace tessarine {

class JpegBandReader : public PictureSource
{
public:
    JpegBandReader();
    ~JpegBandReader() override;
    JpegBandReader(const JpegBandReader &) = delete;
    JpegBandReader &operator=(const JpegBandReader &) = delete;

    // Opens the file and reads its header (nothing more, unless the file
    // holds several scans: those are decoded here, so that a broken one fails
    // now). False when the file is not a JPEG this reader decodes.
    bool open(const QString &path);
    // Why the last open() said no to a file that starts as a JPEG does, in
    // libjpeg's words or a few of ours; empty for any other file.
    QString openFailure() const { return m_openFailure; }
    // The size of a JPEG this reader would take, from its header alone.
    static bool readSize(const QString &path, int &width, int &height);
    int width() const override;
    int height() const override;

    // Damaged data that libjpeg decodes as far as it goes is no failure
    // (damageText() says what it met).
    bool readRows(unsigned char *dest, std::ptrdiff_t stride, int count) override;
    QString errorText() const override;

    // Reads the rest of the file (the rows not asked for and the end of the
    // data, a few rows at most past a grid), then closes it.
    void finish() override;
    // The first damage met so far, in libjpeg's words; kept after close()
    // until the next open().
    QString damageText() const override;
    ChannelOrder requestRedFirst() override;
    // From the header's APP1 (EXIF) and APP2 (ICC) markers.
    int orientation() const override { return m_orientation; }
    QByteArray iccProfile() const override { return m_iccProfile; }

    // Stops decoding; the rest of the file is never read. Also done by the
    // destructor.
    void close();

private:
    bool openHeader(const QString &path);
    bool start();
    bool readInk(unsigned char *dest, std::ptrdiff_t stride, int count);
    void readMarkers();

    struct State;
    std::unique_ptr<State> d;
    QString m_damage;
    QString m_openFailure;
    int m_orientation = 1;
    QByteArray m_iccProfile;
};

} // namespace tessarine
