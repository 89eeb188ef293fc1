#pragma once
// IGamepad: up to four pads (0..3), buttons by XInput masks:
// 0x1 up, 0x2 down, 0x4 left, 0x8 right, 0x10 start, 0x20 back,
// 0x40 left stick, 0x80 right stick, 0x100 LB, 0x200 RB, 0x1000 A, 0x2000 B,
// 0x4000 X, 0x8000 Y. Button states: 0 up, 1 newly pressed, 2 held,
// 3 released. A pad or mask out of range answers the neutral values.
#include "Vurne/IInterface.h"

namespace Vurne {

struct Vector2D;

class IGamepad : public IInterface {
public:
    virtual int GetButtonState(int pad, int mask) = 0;
    virtual float GetTriggerValue(int pad, int trigger) = 0;  // 0 left, 1 right; 0..1
    // stick 0 left, 1 right; each axis -1..1, y up.
    virtual void GetThumbValue(Vector2D* out, int pad, int stick) = 0;
    virtual void SetVibration(int pad, float strength, float milliseconds) = 0;
};

}  // namespace Vurne
