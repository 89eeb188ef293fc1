#pragma once
// The direct decoder of plain PNG files: 8-bit RGBA or RGB, not interlaced,
// with no chunks but IHDR, IDAT and IEND, every CRC right. Such a file's
// pixels are its unfiltered rows as they stand (RGB gains an opaque alpha),
// which is what libpng gives for them too. Its image data is inflated in one
// call, several times faster than libpng's row-by-row inflate with its
// checksum byte by byte; a game's pictures are mostly such files, and
// decoding them is much of a start-up.
//
// Anything else (another layout, another chunk, a bad CRC, data that does
// not inflate to exactly the rows, a bad filter byte) is left to libpng,
// which then decodes it or names its fault as before: the target is asked
// for memory only once the whole image data is known to be good.
#include <cstddef>
#include <cstdint>

#include "Vurne/ImageCodec.h"

namespace Vurne {

enum class EPlainPng {
    Decoded,   // the pixels are in the target's memory
    NotPlain,  // not decoded and the target not asked: libpng's turn
    NoMemory,  // the target had no memory
};

// data is a whole file that starts with the PNG signature.
EPlainPng DecodePlainPng(const uint8_t* data, size_t size, const PixelTarget& target);

}  // namespace Vurne
