#pragma once
// SSplitAction: one stage of a split action: its length in seconds and the
// motion of every group of pieces in it.
#include <vector>

#include "Sprite/SSplitMotion.h"

namespace Vaskel {

struct SSplitAction {
    float duration = 0.0f;
    std::vector<SSplitMotion> motions;  // one per group, in group order
};

}  // namespace Vaskel
