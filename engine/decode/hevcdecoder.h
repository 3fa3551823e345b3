#pragma once

// The HEVC decoder libheif is given for HEIC pictures: libde265, as libheif's
// own plugin drives it, but with a worker thread for each core instead of
// one, so that a picture whose stream is cut into wavefronts or tiles (as
// x265 and phones write them) decodes on every core. The pixels are the
// same: libde265 gives the same picture whatever number of threads it runs.

namespace tessarine {

// Makes libheif prefer this decoder for HEVC from now on; once per process.
void registerHevcDecoder();

} // namespace tessarine
