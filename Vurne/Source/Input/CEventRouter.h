#pragma once
// CEventRouter: where every input event of the window back end and of the
// replayed input script arrives, in back-buffer pixels and the engine's key
// and button numbers. It updates the input devices and posts the window
// messages the engine expects (the close request, focus loss, the mouse
// messages) into the one message queue. While the core is disabled, input is
// dropped; the close request always passes.
#include <cstdint>
#include <functional>

#include "Input/CMouse.h"
#include "Platform/Messages.h"

namespace Vurne {

class CInputDevices;

class CEventRouter {
public:
    CEventRouter(CInputDevices& devices, std::function<uint32_t()> clockMs);

    void setWindow(Platform::WindowHandle window) { m_window = window; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

    void closeRequested();
    void focusChanged(bool gained);

    void key(int scanCode, bool down);
    void mouseMove(int x, int y);
    void mouseButton(CMouse::EButton button, bool down, int clicks);
    void mouseWheel(int steps);  // positive: away from the user

    void padConnected(int pad, bool connected);
    void padButton(int pad, uint32_t mask, bool down);
    void padTrigger(int pad, int trigger, float value);
    void padThumb(int pad, int stick, float x, float y);

    void touchDown(int64_t id, int x, int y);
    void touchMove(int64_t id, int x, int y);
    void touchUp(int64_t id);

private:
    void postMouse(uint32_t message, uintptr_t extra = 0);

    CInputDevices& m_devices;
    std::function<uint32_t()> m_clockMs;
    Platform::WindowHandle m_window = nullptr;
    bool m_enabled = false;
    int m_x = 0, m_y = 0;
};

}  // namespace Vurne
