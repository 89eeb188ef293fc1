#pragma once
// CMovieSoundBuffer: the movie's decoded sound waiting for the mixer, as a
// stream voice. Bounded: when nothing pulls (no sound device) the oldest
// frames are dropped, so the picture never waits for sound and memory stays
// flat. The gain and the pause flag are read by the mixer's thread.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

#include "Sound/IStreamVoice.h"

namespace Vurne {

class CMovieSoundBuffer final : public IStreamVoice {
public:
    // Half a second of sound: more than the mixer's block and the movie's
    // decoding lead together.
    static constexpr int kCapacityFrames = kSampleRate / 2;

    CMovieSoundBuffer();

    // Appends interleaved stereo frames; drops the oldest when full.
    void push(const float* frames, int count);
    void clear();
    void setGain(float gain);  // 0..1
    void setPaused(bool paused);
    int bufferedFrames() const;

    int pull(float* out, int frames) override;

private:
    mutable std::mutex m_mutex;
    std::vector<float> m_ring;  // kCapacityFrames stereo frames
    size_t m_head = 0;          // first buffered frame
    size_t m_count = 0;         // frames buffered
    std::atomic<float> m_gain{1.0f};
    std::atomic<bool> m_paused{false};
};

}  // namespace Vurne
