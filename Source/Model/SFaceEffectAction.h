#pragma once
// SFaceEffectAction: one entry of a character's face-effect queue: the
// effect's name and the move of its weight, as an SFaceAction.
#include <cstdint>
#include <string>

namespace Vaskel {

struct SFaceEffectAction {
    std::string name;
    float target = 0.0f;
    int32_t duration = 0;
    int32_t easing = 0;  // EasingType
    int32_t delay = 0;
};

}  // namespace Vaskel
