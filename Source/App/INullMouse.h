#pragma once
// The mouse that tasks below the top of the stack see: nowhere, nothing
// pressed, no wheel movement. Owned by the application; the reference
// operations do nothing.
#include "Vurne/IMouse.h"

namespace Vaskel {

class INullMouse final : public Vurne::IMouse {
public:
    int AddRef() override { return 0; }
    int Release() override { return 0; }
    int GetRefCount() override { return 0; }
    int GetX() override { return -1; }
    int GetY() override { return -1; }
    int GetMoveX() override { return 0; }
    int GetMoveY() override { return 0; }
    int GetLeftButtonState() override { return 0; }
    int GetRightButtonState() override { return 0; }
    int GetWheelState() override { return 4; }
    void SetPosition(const int32_t*) override {}
    void Clear() override {}
};

}  // namespace Vaskel
