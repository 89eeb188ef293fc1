#pragma once
// SSoundTypeVolume: the volume of one sound type (an integer the owners of
// sounds choose). While its tween moves, and in the frame after it stops, the
// flags tell every linked sound to send its volume again.
#include <memory>

#include "Tween/CTweenValue.h"

namespace Vaskel {

struct SSoundTypeVolume {
    SSoundTypeVolume() : volume(std::make_unique<CTweenValue1D>()) { volume->start(1.0f, 1.0f, 0u, 0); }

    // A new entry counts as changed, so that its sounds re-apply their volume.
    int prevActive = 1;
    int active = 1;
    std::unique_ptr<CTweenValue1D> volume;  // 0..1
};

}  // namespace Vaskel
