#include "Model/CModelAnimation.h"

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

}  // namespace Vaskel
