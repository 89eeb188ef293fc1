#pragma once
// SSoundGroup: one named sound group. Its volume scales every member; its
// peak is the highest priority among the members that were audible in this
// frame's update, and members below it are ducked.
#include "Tween/CTweenValue.h"

namespace Vaskel {

struct SSoundGroup {
    SSoundGroup() { volume.start(1.0f, 1.0f, 0u, 0); }

    int prevPeak = 0;
    int peak = 0;  // never below 0
    // A new group counts as moving, so its members take its volume in their
    // first update.
    int wasTweening = 1;
    int tweening = 1;      // the volume moved this frame, or a script changed it
    CTweenValue1D volume;  // 0..1
};

}  // namespace Vaskel
