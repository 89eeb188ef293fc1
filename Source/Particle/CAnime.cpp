/*
 * Steps a particle through its system's animation frames and hands out the source rectangle of the
 * current one. setup must run first, since it stores the system pointer through which showFrame
 * and update reach the frames. update copies the current rectangle before it moves the clock, and
 * sourceRect returns that copy as floats.
 */
#include "Particle/CAnime.h"

#include "Particle/CParticle.h"

namespace Vaskel::Particle {

void CAnime::setup(CParticle& owner)
{
    system = &owner;
    const auto& frames = owner.animationFrames();
    const SParticleParameter& p = owner.parameter();
    enabled = frames.empty() ? 0 : 1;
    time = 0.0f;
    index = 0;
    if (enabled && p.animation_use_random_start_time)
        index = owner.random().GetInt(0, static_cast<int>(frames.size()) - 1);
    playing = p.is_no_anim == 0 ? 1 : 0;
    loop = p.animation_loop != 0 ? 1 : 0;
    if (enabled) showFrame();
}

void CAnime::showFrame()
{
    const auto& frames = system->animationFrames();
    // An index from elsewhere (a restored state) may lie outside the frames.
    const int count = static_cast<int>(frames.size());
    if (index >= count) index = count - 1;
    if (index < 0) index = 0;
    const SParticleAnimationFrame& frame = frames[static_cast<size_t>(index)];
    rect[0] = frame.x;
    rect[1] = frame.y;
    rect[2] = frame.width;
    rect[3] = frame.height;
}

void CAnime::update(float step)
{
    if (!enabled || !system || system->animationFrames().empty()) return;
    // Runs before the clock moves, so an index advanced below reaches rect only at the next
    // update.
    showFrame();
    if (!playing) return;
    time += step;
    if (time >= system->animationFrames()[static_cast<size_t>(index)].duration) {
        if (index + 1 < static_cast<int>(system->animationFrames().size())) {
            ++index;
        } else if (loop) {
            index = 0;
        }
        // The excess is dropped: with a duration of 100, a time of 130 restarts at 0, not 30, and
        // one call advances by one frame at most.
        time = 0.0f;
    }
}

bool CAnime::sourceRect(float out[4]) const
{
    if (!enabled) return false;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(rect[i]);
    return true;
}

}  // namespace Vaskel::Particle
