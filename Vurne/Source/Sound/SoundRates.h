#pragma once
// The mixer's output format and the conversions every part of it shares.
#include <cstddef>

namespace Vurne {

constexpr int kMixRate = 48000;
constexpr int kMixChannels = 2;
// Frames of one mixed block: 1/60 s. Pulse and amplitude describe the last one.
constexpr int kBlockFrames = 800;

inline size_t FramesOfMs(float ms)
{
    return static_cast<size_t>(ms * (kMixRate / 1000.0f)) + 1;
}

}  // namespace Vurne
