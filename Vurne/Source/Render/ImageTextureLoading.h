#pragma once
// Making image textures of picture files: the file's bytes are decoded where
// they lie and the pixels land straight in the texture, so a picture costs
// one pass over its pixels, not a decode buffer and a copy of it.
#include <cstdint>
#include <string>

namespace Vurne {

class CTexture;
class IFileSystem;

// A new image texture (one reference) of the picture file name, read through
// fileSystem (a plain file when it is null), or of the part rect (x, y,
// width, height; clipped to the picture) when rect is not null. Null on
// failure, with the reason (without the name) in reason.
CTexture* LoadImageTexture(IFileSystem* fileSystem, const char* name, const int32_t rect[4],
                           std::string& reason);

}  // namespace Vurne
