#pragma once
// SAnimationTrack: one animated frame of a motion. Playing uses the frame and
// the key index (the column of this frame's keys in each motion frame); the
// two matrices are kept as the file gives them.
#include <cstdint>

#include "Vurne/Matrix4x4.h"

namespace Vaskel {

class CModelFrame;

struct SAnimationTrack {
    CModelFrame* frame = nullptr;  // never null in a stored track
    Vurne::Matrix4x4 first;
    Vurne::Matrix4x4 second;
    uint32_t keyIndex = 0;
};

}  // namespace Vaskel
