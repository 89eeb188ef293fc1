#pragma once
// Image decoding and encoding. The format of a file is told by its first
// bytes (PNG signature or JPEG start-of-image marker), never by its name.
// Malformed or truncated data fails with a message; nothing is trusted.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "SImage.h"

namespace Vurne {

// Pictures larger than this in either direction are refused before any
// pixel memory is reserved.
constexpr int kMaxImageSide = 16384;

bool DecodeImage(const uint8_t* data, size_t size, SImage& out, std::string& error);
bool DecodePng(const uint8_t* data, size_t size, SImage& out, std::string& error);
bool DecodeJpeg(const uint8_t* data, size_t size, SImage& out, std::string& error);

// Encodes RGBA8 rows as a PNG file image (pitch in bytes per row).
bool EncodePng(const uint8_t* rgba, int width, int height, int pitch, std::vector<uint8_t>& out);

}  // namespace Vurne
