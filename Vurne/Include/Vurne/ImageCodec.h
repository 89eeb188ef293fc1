#pragma once
// Image decoding and encoding. The format of a file is told by its first
// bytes (PNG signature or JPEG start-of-image marker), never by its name.
// Malformed or truncated data fails with a message; nothing is trusted.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Vurne/SImage.h"

namespace Vurne {

// Pictures larger than this in either direction are refused before any
// pixel memory is reserved.
constexpr int kMaxImageSide = 16384;

bool DecodeImage(const uint8_t* data, size_t size, SImage& out, std::string& error);

// Where a decoder puts its rows: asked once the picture's size is read and
// accepted, it returns memory for width x height RGBA8 pixels (pitch =
// width x 4), or null when it has none (the decode then fails with "out of
// memory"). Decoding straight into the memory that keeps the picture saves
// a copy of every pixel.
using PixelTarget = std::function<uint8_t*(int width, int height)>;
// As DecodeImage, with the same errors; on failure the target's memory may
// hold part of the picture.
bool DecodeImageInto(const uint8_t* data, size_t size, const PixelTarget& target, std::string& error);

// Encodes RGBA8 rows as a PNG file image (pitch in bytes per row).
bool EncodePng(const uint8_t* rgba, int width, int height, int pitch, std::vector<uint8_t>& out);

}  // namespace Vurne
