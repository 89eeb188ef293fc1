#pragma once
// STextureAnimation: a texture scroll setting of one material of a mesh:
// which texture it scrolls (0 colour, 1 bump, 2 a third kind), its offsets
// and its speed in texture units. It is a setting only: the offsets are 0
// when it is set and nothing advances them or applies them to a texture.
#include <cstdint>
#include <string>

namespace Vaskel {

struct STextureAnimation {
    int32_t kind = 0;
    std::string meshName;
    std::string materialName;
    float offsetU = 0.0f;
    float offsetV = 0.0f;
    float speedU = 0.0f;
    float speedV = 0.0f;
};

}  // namespace Vaskel
