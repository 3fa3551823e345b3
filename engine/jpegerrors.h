#pragma once

// libjpeg's failures, for the decoder and the encoder alike: a fatal error
// jumps back to the call that `guarded` made; warnings are never printed.
// Decoding keeps the first warning that may cost pixels (damaged or missing
// data) as the picture's damage; warnings about bytes between markers or
// about the header's fine print cost no pixel and are not kept.

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace tessarine {

struct JpegErrors
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX]; // the fatal error, in libjpeg's words
    char damage[JMSG_LENGTH_MAX]; // the first warning that may cost pixels
};

// Sets up errors (clearing both texts) and returns the manager to hang on a
// compress or decompress object's `err`, before it is created.
jpeg_error_mgr *initJpegErrors(JpegErrors &errors);

// Runs call; false when libjpeg failed inside it. The call must hold no
// object with a destructor across libjpeg's calls: a failure jumps over it.
template<typename Call>
bool guarded(JpegErrors &errors, Call &&call)
{
    if (setjmp(errors.jump))
        return false;
    call();
    return true;
}

} // namespace tessarine
