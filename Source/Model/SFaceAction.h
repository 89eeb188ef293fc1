#pragma once
// SFaceAction: one entry of a character's eye-focus or face-focus queue: move
// the weight to target over duration milliseconds along an easing curve,
// after waiting delay milliseconds. Durations and delays are used as
// unsigned counts.
#include <cstdint>

namespace Vaskel {

struct SFaceAction {
    float target = 0.0f;
    int32_t duration = 0;
    int32_t easing = 0;  // EasingType
    int32_t delay = 0;
};

}  // namespace Vaskel
