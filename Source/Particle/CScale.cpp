#include "Particle/CScale.h"

#include "Particle/CParticle.h"

namespace Vaskel::Particle {

void CScale::setup(CParticle& system, const Vurne::Vector2D& textureSize)
{
    const SParticleSizeKey& key = system.parameter().sprite_size_start;
    start = {key.x, key.y};
    if (key.use_random) {
        start.y = system.pickFloat(key.y, key.random_range_y);
        start.x = system.pickFloat(key.x, key.random_range_x);
    }
    // The ratio of the record's own pair keeps the picked size's shape.
    if (key.use_fix_rate && key.x * key.y != 0.0f) start.y = start.x * (key.y / key.x);
    if (system.parameter().sprite_size_start_exe_type == 0) {
        start.x *= textureSize.x;
        start.y *= textureSize.y;
    }
    size = start;
}

void CScale::update(float)
{
    size = start;
}

}  // namespace Vaskel::Particle
