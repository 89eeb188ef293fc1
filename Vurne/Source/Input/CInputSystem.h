#pragma once
// CInputSystem: hands out the core's devices, one new reference per call.
// It keeps its own reference to each, so the devices stay valid while it
// lives even after the core has ended.
#include "Vurne/IInputSystem.h"

namespace Vurne {

class CInputDevices;

class CInputSystem final : public TRefCounted<IInputSystem> {
public:
    explicit CInputSystem(CInputDevices& devices);
    ~CInputSystem() override;

    IMouse* GetMouse() override;
    IKeyboard* GetKeyboard() override;
    IGamepad* GetGamepad() override;
    ITouch* GetTouch() override;

private:
    IMouse* m_mouse;
    IKeyboard* m_keyboard;
    IGamepad* m_gamepad;
    ITouch* m_touch;
};

}  // namespace Vurne
