#pragma once
// IStreamVoice: a voice whose samples another part of the middleware makes
// (a movie's sound track) and the mixer pulls like one of its own streamed
// voices. The format is the mixer's: 48,000 Hz, stereo, 32-bit float,
// interleaved left/right.
//
// pull runs on the mixer's thread; an implementation guards its own state.
namespace Vurne {

class IStreamVoice {
public:
    static constexpr int kSampleRate = 48'000;
    static constexpr int kChannels = 2;

    virtual ~IStreamVoice() = default;

    // Writes exactly `frames` stereo frames to out, already at the voice's
    // gain: its sound while it has some, silence after that. Returns the
    // frames of real sound written (0 when paused or starved).
    virtual int pull(float* out, int frames) = 0;
};

}  // namespace Vurne
