#pragma once
// IInputSystem: hands out the input devices. Each Get* gives the caller one
// reference to the device, or null on failure. The devices see the window's
// events; their per-frame state changes when ICore::ProcessMessage reports
// idle, so a state "newly pressed" or "released" lasts exactly one frame.
#include "Vurne/IInterface.h"

namespace Vurne {

class IGamepad;
class IKeyboard;
class IMouse;
class ITouch;

class IInputSystem : public IInterface {
public:
    virtual IMouse* GetMouse() = 0;
    virtual IKeyboard* GetKeyboard() = 0;
    virtual IGamepad* GetGamepad() = 0;
    virtual ITouch* GetTouch() = 0;
};

}  // namespace Vurne
