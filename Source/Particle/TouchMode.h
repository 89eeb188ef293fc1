#pragma once
// TouchMode: what a particle collider does with a particle at its
// boundary. A collider in mode none still notices the contact and plays its
// touch sound.
namespace Vaskel::Particle {

enum TouchMode : int { kTouchNone = 0, kTouchVanish = 1, kTouchBounce = 2, kTouchWrap = 3 };

// The record's touch_action as a mode: 0 vanishes, 1 bounces and, where
// wrapping is allowed, 2 wraps; anything else keeps current.
inline int touchModeOf(int touchAction, bool canWrap, int current)
{
    switch (touchAction) {
        case 0:
            return kTouchVanish;
        case 1:
            return kTouchBounce;
        case 2:
            return canWrap ? kTouchWrap : current;
        default:
            return current;
    }
}

}  // namespace Vaskel::Particle
