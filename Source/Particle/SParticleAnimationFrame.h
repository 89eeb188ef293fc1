#pragma once
// SParticleAnimationFrame: one frame of a particle animation: how long it
// shows (ms) and its source rectangle in texture pixels.
#include <cstdint>

namespace Vaskel {

struct SParticleAnimationFrame {
    float duration = 0.0f;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

}  // namespace Vaskel
