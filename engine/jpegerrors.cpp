#include "engine/jpegerrors.h"

#include <jerror.h>

namespace tessarine {

namespace {

void errorExit(j_common_ptr info)
{
    auto *errors = reinterpret_cast<JpegErrors *>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings that cost no pixel: bytes between markers (a writer's padding
// or a restart interval's leftover bits), a JFIF version this libjpeg does
// not know, an ICC profile it cannot piece together.
bool costsNoPixel(int code)
{
    return code == JWRN_EXTRANEOUS_DATA || code == JWRN_JFIF_MAJOR || code == JWRN_BOGUS_ICC;
}

// libjpeg passes every warning here (its own handler prints the first one).
void emitMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return; // tracing
    auto *errors = reinterpret_cast<JpegErrors *>(info->err);
    ++info->err->num_warnings;
    if (!costsNoPixel(info->err->msg_code) && errors->damage[0] == '\0')
        (*info->err->format_message)(info, errors->damage);
}

void quiet(j_common_ptr)
{
}

} // namespace

jpeg_error_mgr *initJpegErrors(JpegErrors &errors)
{
    jpeg_error_mgr *manager = jpeg_std_error(&errors.base);
    manager->error_exit = errorExit;
    manager->emit_message = emitMessage;
    manager->output_message = quiet;
    errors.message[0] = '\0';
    errors.damage[0] = '\0';
    return manager;
}

} // namespace tessarine
