#pragma once
// Sound fixtures for the mixer's tests: frames made by formula, and every
// format the decoder reads to encode them in.
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "Vurne/CSoundEncoder.h"

namespace SoundTestFiles {

using Vurne::CSoundEncoder;

// Interleaved frames: sample(frame, channel) for each.
inline std::vector<float> makeFrames(int frames, int channels, const std::function<float(int, int)>& sample)
{
    std::vector<float> out;
    out.reserve(static_cast<size_t>(frames * channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) out.push_back(sample(i, c));
    return out;
}

inline std::vector<float> sine(int frames, int rate, float hz, float level)
{
    return makeFrames(frames, 2, [=](int i, int) {
        return level * static_cast<float>(std::sin(6.283185307179586 * hz * i / rate));
    });
}

struct SFormat {
    const char* name;
    CSoundEncoder::EFormat format;
    const char* extension;
    bool lossy;
};

inline const SFormat kFormats[] = {
    {"wav", CSoundEncoder::EFormat::Wav16, ".wav", false},
    {"ogg_vorbis", CSoundEncoder::EFormat::OggVorbis, ".ogg", true},
    {"flac", CSoundEncoder::EFormat::Flac, ".flac", false},
    {"opus", CSoundEncoder::EFormat::Opus, ".opus", true},
};

}  // namespace SoundTestFiles
