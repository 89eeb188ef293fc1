#include "Model/CModelAnimation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Model/CModelFrame.h"

namespace Vaskel {

void CModelAnimation::addTrack(CModelFrame* frame, const Vurne::Matrix4x4& first,
                               const Vurne::Matrix4x4& second, uint32_t keyIndex)
{
    tracks.push_back({frame, first, second, keyIndex});
}

const Vurne::Matrix4x4& CModelAnimation::key(uint32_t motionFrame, const SAnimationTrack& track) const
{
    static const Vurne::Matrix4x4 identity;
    const uint64_t index = static_cast<uint64_t>(motionFrame) * trackCount + track.keyIndex;
    return index < keys.size() ? keys[index] : identity;
}

namespace {

// a x (1 - t) + b x t, element by element over the 16 values.
Vurne::Matrix4x4 lerpMatrix(const Vurne::Matrix4x4& a, const Vurne::Matrix4x4& b, float t)
{
    Vurne::Matrix4x4 out;
    for (int i = 0; i < 16; ++i) out[i] = a[i] * (1.0f - t) + b[i] * t;
    return out;
}

}  // namespace

void CModelAnimation::showKeys(uint32_t m, uint32_t next, float t)
{
    for (const SAnimationTrack& track : tracks)
        if (track.frame) track.frame->setLocalMatrix(lerpMatrix(key(m, track), key(next, track), t));
}

void CModelAnimation::update(float dt)
{
    time += dt;
    const bool playable = frameCount >= 2 && std::isfinite(lengthMs) && lengthMs > 0.0f;
    if (!playable) {
        // Rest on the first key. A stopped motion (speed 0: an endless
        // length) is never over; one with nothing to interpolate between is.
        finished = frameCount >= 2 && lengthMs == std::numeric_limits<float>::infinity() ? 0 : 1;
        if (std::isnan(time)) time = 0.0f;
        showKeys(0, 0, 0.0f);
        return;
    }
    finished = lengthMs <= time ? 1 : 0;
    if (finished && loop) time -= lengthMs;
    time = std::clamp(time, 0.0f, lengthMs);
    if (std::isnan(time)) time = 0.0f;  // a NaN step starts the motion over

    const float span = static_cast<float>(loop ? frameCount : frameCount - 2);
    float p = time * span / lengthMs;
    if (!(p >= 0.0f)) p = 0.0f;
    auto m = static_cast<uint32_t>(std::min(p, static_cast<float>(frameCount)));
    uint32_t next = m + 1;
    float t = p - static_cast<float>(m);
    if (loop) {
        if (m >= frameCount - 1) {
            m = frameCount - 1;
            next = 0;
        }
    } else if (m >= frameCount - 2) {
        m = frameCount - 2;
        next = frameCount - 1;
        t = 1.0f;
    }
    showKeys(m, next, t);
}

}  // namespace Vaskel
