#pragma once

// The order of the three bytes of a 24-bit pixel in rows handed on from a
// decoder: to the loader that turns a picture, or to a tile encoder.

namespace tessarine {

enum class ChannelOrder { BlueFirst, RedFirst };

} // namespace tessarine
