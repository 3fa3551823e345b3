#pragma once

// A CellEncoder for the encoders that make a tile's bytes in memory (JPEG,
// PNG, WebP): the bytes are written whole once the cell is finished. A
// refusal of the encoder and a file that cannot be written fail the tile
// with the status numbers of tilestatus.h.

#include "core/tilefile.h"
#include "engine/encode/cellencoder.h"
#include "engine/encode/tilestatus.h"

namespace tessarine {

// The failure of a tile that ended with status.
inline Failure tileStatusFailure(int status)
{
    return Failure(ErrorNumber::InvalidProcedureCall,
                   QStringLiteral("Cannot save the image. GDI+ Error:") + QString::number(status));
}

// Start is the encoder's begin() for a cell: bool(Encoder &, const CellSpec &).
template<typename Encoder, auto Start>
class WholeTileEncoder final : public CellEncoder
{
public:
    void begin(const CellSpec &cell) override
    {
        m_path = cell.path;
        if (!Start(m_encoder, cell))
            throw tileStatusFailure(JpegStatus::EncoderFailed);
    }
    void addRows(const unsigned char *first, std::ptrdiff_t stride, int count) override
    {
        if (!m_encoder.addRows(first, stride, count))
            throw tileStatusFailure(JpegStatus::EncoderFailed);
    }
    void finish() override
    {
        if (!m_encoder.finish())
            throw tileStatusFailure(JpegStatus::EncoderFailed);
        try {
            writeFileQuickly(m_path, m_encoder.bytes());
        } catch (const Failure &) {
            throw tileStatusFailure(JpegStatus::FileError);
        }
    }
    void abandon() override { m_encoder.abandon(); }

private:
    Encoder m_encoder;
    QString m_path;
};

} // namespace tessarine
