#include "Particle/CColor.h"

#include "Particle/CParticle.h"

namespace Vaskel::Particle {

namespace {

// Record colours are bytes 0..255.
constexpr float kByteToUnit = 0.003921569f;

}  // namespace

void CColor::setup(CParticle& system)
{
    const SParticleParameter& p = system.parameter();
    const SParticleColor& c = p.sprite_color_start;
    const SParticleColor& range = p.sprite_color_start_random_range;
    auto channel = [&](int32_t value, int32_t other) {
        const float v = static_cast<float>(value) * kByteToUnit;
        if (!p.sprite_color_start_use_random) return v;
        return system.pickFloat(v, static_cast<float>(other) * kByteToUnit);
    };
    start.x = channel(c.r, range.r);
    start.y = channel(c.g, range.g);
    start.z = channel(c.b, range.b);
    start.w = channel(c.a, range.a);
    colour = start;
}

void CColor::update(const Vurne::Vector3D& systemColour, float, float systemAlpha)
{
    colour = {start.x * systemColour.x, start.y * systemColour.y, start.z * systemColour.z,
              start.w * systemAlpha};
}

}  // namespace Vaskel::Particle
