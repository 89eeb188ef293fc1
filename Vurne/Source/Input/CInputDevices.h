#pragma once
// CInputDevices: the core's four input devices. The core holds one reference
// to each; input systems hand out more. Events reach the devices through the
// core's event router; endFrame makes the events since the last idle turn the
// new frame's state.
#include <cstdint>

namespace Vurne {

class CGamepad;
class CInputHost;
class CKeyboard;
class CMouse;
class CTouch;

class CInputDevices {
public:
    CInputDevices();
    ~CInputDevices();
    CInputDevices(const CInputDevices&) = delete;
    CInputDevices& operator=(const CInputDevices&) = delete;

    CKeyboard& keyboard() { return *m_keyboard; }
    CMouse& mouse() { return *m_mouse; }
    CGamepad& gamepad() { return *m_gamepad; }
    CTouch& touch() { return *m_touch; }

    // null: the devices outlive the window back end and then ask nothing.
    void setHost(CInputHost* host);
    void endFrame(uint32_t nowMs);
    // Focus lost: keys and buttons held go up, as no release will arrive.
    void releaseHeld();

private:
    CKeyboard* m_keyboard;
    CMouse* m_mouse;
    CGamepad* m_gamepad;
    CTouch* m_touch;
};

}  // namespace Vurne
