#pragma once
// CAnime: the frame animation of a particle over its system's animation
// frames. Each frame shows its source rectangle for its duration; at the
// last frame the animation loops or stays. Without frames it is disabled
// and the particle shows its texture's own rectangle.
#include <cstdint>

namespace Vaskel {

class CParticle;

namespace Particle {

class CAnime {
public:
    virtual ~CAnime() = default;

    void setup(CParticle& system);
    void update(float step);
    // Writes the current rectangle (x, y, width, height) into rect when the
    // animation is enabled; false otherwise.
    bool sourceRect(float rect[4]) const;

    CParticle* system = nullptr;
    int32_t enabled = 0;
    float time = 0.0f;
    int32_t rect[4] = {};
    int32_t index = 0;
    int32_t playing = 0;
    int32_t loop = 0;

private:
    void showFrame();
};

}  // namespace Particle
}  // namespace Vaskel
