#pragma once
// SImage: a decoded picture, RGBA8 rows (red first, straight alpha),
// pitch = width x 4.
#include <cstdint>
#include <vector>

namespace Vurne {

struct SImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

}  // namespace Vurne
