#pragma once
// CModelFaceActionState: what one queue of face actions drives: a weight
// tween, the delay of the running action and the milliseconds still to wait
// before its move, the time scale of that wait, and whether an action has
// been started. The eye focus, face focus and face effect build on it.
#include "App/CObject.h"
#include "Tween/CTweenValue.h"

namespace Vaskel {

class CModelFaceActionState : public CObject {
public:
    CModelFaceActionState() = default;

    CTweenValue1D weight;
    float delayCountdown = 0.0f;  // ms
    float delay = 0.0f;           // ms
    float timeScale = 1.0f;
    int active = 0;
};

}  // namespace Vaskel
