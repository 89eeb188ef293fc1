#pragma once
// CSoundEncoder: writes interleaved float frames as a sound file in memory
// with libsndfile, in the four formats the decoder reads. Tools make the
// sample game's sounds with it, tests and benchmarks their fixtures.
#include <cstdint>
#include <vector>

namespace Vurne {

class CSoundEncoder {
public:
    enum class EFormat { Wav16, WavFloat, OggVorbis, Flac, Opus };

    // Empty on failure (Opus takes 8, 12, 16, 24 or 48 kHz only).
    static std::vector<uint8_t> encode(EFormat format, const std::vector<float>& frames, int channels,
                                       int sampleRate, double quality = 0.5);
};

}  // namespace Vurne
