/*
 * Picks a particle's start, middle and end colours once and then blends them over a repeating
 * cycle. setup fills the stages and the cycle length; update evaluates the stages at the elapsed
 * share of the cycle and multiplies in the system's colour and alpha. Until setup has run, the
 * cycle length is 0 and update works from a white start colour.
 */
#include "Particle/CColor.h"

#include "Particle/CParticle.h"
#include "Particle/ParticlePicks.h"

namespace Vaskel::Particle {

namespace {

using Vurne::Vector4D;

// Record colours are bytes 0..255.
constexpr float kByteToUnit = 0.003921569f;

Vector4D pickColour(CParticle& system, const SParticleColor& colour, int useRandom,
                    const SParticleColor& range)
{
    auto channel = [&](int32_t value, int32_t other) {
        // A byte of 51 becomes about 0.2. The range is scaled the same way, so pickFloat gets both
        // in the same unit.
        const float v = static_cast<float>(value) * kByteToUnit;
        if (!useRandom) return v;
        return system.pickFloat(v, static_cast<float>(other) * kByteToUnit);
    };
    // One statement per channel fixes the order of the picks as r, g, b, a; as arguments of one
    // function call their order would be unspecified.
    const float r = channel(colour.r, range.r);
    const float g = channel(colour.g, range.g);
    const float b = channel(colour.b, range.b);
    const float a = channel(colour.a, range.a);
    return {r, g, b, a};
}

// Only the alpha of stage moves: its r, g, b are those of before.
void keepColour(Vector4D& stage, const Vector4D& before)
{
    stage = {before.x, before.y, before.z, stage.w};
}

}  // namespace

CColor::CColor()
{
    staged.start = staged.middle = staged.end = {1.0f, 1.0f, 1.0f, 1.0f};
}

void CColor::setup(CParticle& system, float life)
{
    const SParticleParameter& p = system.parameter();
    staged = {};
    staged.start = pickColour(system, p.sprite_color_start, p.sprite_color_start_use_random,
                              p.sprite_color_start_random_range);
    staged.useMiddle = p.sprite_color_use_middle;
    // Each stage falls back to the one before it, so without a middle and an end all three are
    // equal.
    staged.middle = staged.start;
    if (staged.useMiddle) {
        staged.middle = pickColour(system, p.sprite_color_middle, p.sprite_color_middle_use_random,
                                   p.sprite_color_middle_random_range);
        staged.timing = p.sprite_color_middle_timing;
        staged.middleTempo = p.sprite_color_middle_tempo;
        if (p.sprite_color_middle_only_alpha) keepColour(staged.middle, staged.start);
    }
    staged.end = staged.middle;
    if (p.sprite_color_use_end) {
        staged.end = pickColour(system, p.sprite_color_end, p.sprite_color_end_use_random,
                                p.sprite_color_end_random_range);
        staged.endTempo = p.sprite_color_end_tempo;
        // The middle is final by now: if it also moves only its alpha, the end has the start's r,
        // g and b too.
        if (p.sprite_color_end_only_alpha) keepColour(staged.end, staged.middle);
    }
    elapsed = 0.0f;
    duration = pickCycle(system, p.sprite_color_frame, life);
    colour = staged.start;
}

void CColor::update(const Vurne::Vector3D& systemColour, float step, float systemAlpha)
{
    elapsed += step;
    const Vector4D c = duration > 0.0f ? staged.at(elapsed / duration) : staged.start;
    colour = {c.x * systemColour.x, c.y * systemColour.y, c.z * systemColour.z, c.w * systemAlpha};
    // Tested after the blend, so with a duration of 1000 an elapsed time of 1010 is still
    // evaluated at 1.01 before the cycle begins again at 0.
    if (duration > 0.0f && elapsed >= duration) elapsed = 0.0f;
}

}  // namespace Vaskel::Particle
