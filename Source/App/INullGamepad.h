#pragma once
// The gamepad that tasks below the top of the stack see: idle sticks, no button.
#include "Vurne/IGamepad.h"
#include "Vurne/Vector2D.h"

namespace Vaskel {

class INullGamepad final : public Vurne::IGamepad {
public:
    int AddRef() override { return 0; }
    int Release() override { return 0; }
    int GetRefCount() override { return 0; }
    int GetButtonState(int, int) override { return 0; }
    float GetTriggerValue(int, int) override { return 0.0f; }
    void GetThumbValue(Vurne::Vector2D* out, int, int) override
    {
        if (out) *out = Vurne::Vector2D(0.0f, 0.0f);
    }
    void SetVibration(int, float, float) override {}
};

}  // namespace Vaskel
