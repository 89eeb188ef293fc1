/*
 * Keeps the open channels in a map by id and renders their sum block by block. Opening builds a
 * new channel object under an allocated id, so the earlier one's settings go with it. pull clears
 * each block and has the channels add themselves in turn.
 */
#include "CMixer.h"

#include <algorithm>
#include <cstring>

#include "SoundRates.h"

namespace Vurne {

int CMixer::openWhole(int channel, std::shared_ptr<const SSoundData> data, int voices, bool positioned)
{
    // A refused call returns before the map is touched, so the channel keeps what it held.
    if (!isAllocated(channel) || !data || voices < 1 || voices > kMaxVoices) return -1;
    m_channels[channel] = std::make_unique<CSoundChannel>(std::move(data), voices, positioned);
    return 0;
}

int CMixer::openStream(int channel, std::vector<std::unique_ptr<CSoundDecoder>> decoders, bool positioned)
{
    if (!isAllocated(channel) || decoders.empty() || decoders.size() > kMaxVoices) return -1;
    m_channels[channel] = std::make_unique<CSoundChannel>(std::move(decoders), positioned);
    return 0;
}

CSoundChannel* CMixer::find(int channel)
{
    const auto it = m_channels.find(channel);
    return it == m_channels.end() ? nullptr : it->second.get();
}

const CSoundChannel* CMixer::find(int channel) const
{
    const auto it = m_channels.find(channel);
    return it == m_channels.end() ? nullptr : it->second.get();
}

void CMixer::setListenerRotation(const Vector3D& degrees)
{
    m_listener.rotation = Matrix4x4::RotationZXY(degrees.x, degrees.y, degrees.z);
}

void CMixer::pull(float* out, int64_t frames)
{
    m_scratch.resize(static_cast<size_t>(kBlockFrames) * 2);
    while (frames > 0) {
        const int block = static_cast<int>(std::min<int64_t>(frames, kBlockFrames));
        // mixBlock adds to out and may return without writing, so the block has to start as
        // silence.
        std::memset(out, 0, static_cast<size_t>(block) * 2 * sizeof(float));
        for (auto& [id, channel] : m_channels) channel->mixBlock(out, m_scratch.data(), block, m_listener);
        out += block * 2;
        frames -= block;
    }
}

}  // namespace Vurne
