#include "Particle/CScale.h"

#include "Particle/CParticle.h"
#include "Particle/ParticlePicks.h"

namespace Vaskel::Particle {

namespace {

using Vurne::Vector2D;

Vector2D multiply(const Vector2D& a, const Vector2D& b)
{
    return {a.x * b.x, a.y * b.y};
}

// The pair of a size key, picked y first, then x.
Vector2D pickSize(CParticle& system, const SParticleSizeKey& key)
{
    Vector2D size(key.x, key.y);
    if (key.use_random) {
        size.y = system.pickFloat(key.y, key.random_range_y);
        size.x = system.pickFloat(key.x, key.random_range_x);
    }
    return size;
}

// The fixed ratio of a middle or end key: square when it is relative,
// else the shape of the record's own pair.
void keepRatio(Vector2D& size, const SParticleSizeKey& key, int exeType)
{
    if (!key.use_fix_rate) return;
    if (exeType != 0) {
        size.y = size.x;
    } else if (key.x * key.y != 0.0f) {
        size.y = size.x * (key.y / key.x);
    }
}

}  // namespace

CScale::CScale()
{
    staged.start = staged.middle = staged.end = {1.0f, 1.0f};
}

void CScale::setup(CParticle& system, const Vector2D& textureSize, float life)
{
    const SParticleParameter& p = system.parameter();
    staged = {};
    const SParticleSizeKey& start = p.sprite_size_start;
    staged.start = pickSize(system, start);
    // The ratio of the record's own pair keeps the picked size's shape.
    if (start.use_fix_rate && start.x * start.y != 0.0f)
        staged.start.y = staged.start.x * (start.y / start.x);
    if (p.sprite_size_start_exe_type == 0) staged.start = multiply(staged.start, textureSize);

    staged.useMiddle = p.sprite_size_use_middle;
    staged.middle = staged.start;
    if (staged.useMiddle) {
        staged.middle = pickSize(system, p.sprite_size_middle);
        keepRatio(staged.middle, p.sprite_size_middle, p.sprite_size_middle_exe_type);
        if (p.sprite_size_middle_exe_type != 0) staged.middle = multiply(staged.middle, staged.start);
        staged.timing = p.sprite_size_middle_timing;
        staged.middleTempo = p.sprite_size_middle_tempo;
    }

    staged.end = staged.middle;
    if (p.sprite_size_use_end) {
        const int exeType = p.sprite_size_end_exe_type;
        staged.end = pickSize(system, p.sprite_size_end);
        keepRatio(staged.end, p.sprite_size_end, exeType);
        if (exeType == 1)
            staged.end = multiply(staged.end, staged.start);
        else if (exeType != 0)
            staged.end = multiply(staged.end, staged.middle);
        staged.endTempo = p.sprite_size_end_tempo;
    }

    elapsed = 0.0f;
    duration = pickCycle(system, p.sprite_size_frame, life);
    size = staged.start;
}

void CScale::update(float step)
{
    elapsed += step;
    size = duration > 0.0f ? staged.at(elapsed / duration) : staged.start;
    // The stages run again every cycle.
    if (duration > 0.0f && elapsed >= duration) elapsed = 0.0f;
}

}  // namespace Vaskel::Particle
