#pragma once
// CMixer: the sound device's mixing core as a pure pull function. It holds
// the channels (opened from decoded data or decoders, never from files) and
// the listener; pull() renders the next frames of 48 kHz interleaved stereo
// float. The same calls give the same samples. Not thread-safe: the device
// serialises every call.
//
// Channel ids come from allocateChannel, start at 1 and are never reused;
// channel 0 and ids never handed out are ignored, and their queries answer 0.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "CSoundChannel.h"
#include "SListener.h"

namespace Vurne {

class CMixer {
public:
    static constexpr int kMaxVoices = 256;

    int allocateChannel() { return m_nextChannel++; }
    // Replaces what the channel held: 0, or negative for an unknown channel
    // or a voice count outside 1..kMaxVoices.
    int openWhole(int channel, std::shared_ptr<const SSoundData> data, int voices, bool positioned);
    int openStream(int channel, std::vector<std::unique_ptr<CSoundDecoder>> decoders, bool positioned);
    void close(int channel) { m_channels.erase(channel); }
    bool isAllocated(int channel) const { return channel > 0 && channel < m_nextChannel; }

    // The open channel of that id, or null.
    CSoundChannel* find(int channel);
    const CSoundChannel* find(int channel) const;

    void setListenerPosition(const Vector3D& position) { m_listener.position = position; }
    void setListenerRotation(const Vector3D& degrees);

    // Renders the next `frames` frames into out (2 floats each).
    void pull(float* out, int64_t frames);

private:
    int m_nextChannel = 1;
    std::map<int, std::unique_ptr<CSoundChannel>> m_channels;
    SListener m_listener;
    std::vector<float> m_scratch;
};

}  // namespace Vurne
