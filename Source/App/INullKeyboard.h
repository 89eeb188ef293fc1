#pragma once
// The keyboard that tasks below the top of the stack see: no key pressed.
#include "Vurne/IKeyboard.h"

namespace Vaskel {

class INullKeyboard final : public Vurne::IKeyboard {
public:
    int AddRef() override { return 0; }
    int Release() override { return 0; }
    int GetRefCount() override { return 0; }
    int IsKeyDown(int, int) override { return 0; }
    int IsKeyUp(int) override { return 0; }
    int GetKeyState(int) override { return 0; }
};

}  // namespace Vaskel
