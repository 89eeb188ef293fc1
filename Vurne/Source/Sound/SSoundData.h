#pragma once
// SSoundData: a sound file decoded whole, as interleaved stereo float frames
// at the file's own sample rate. Shared, read-only, by every voice and
// channel that plays it.
#include <cstdint>
#include <vector>

namespace Vurne {

struct SSoundData {
    std::vector<float> frames;  // left, right, left, right, ...
    int sampleRate = 48000;
    int64_t frameCount() const { return static_cast<int64_t>(frames.size() / 2); }
};

}  // namespace Vurne
