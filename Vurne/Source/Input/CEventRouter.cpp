/*
 * Turns raw input events into device state and, for the mouse, window messages. A handler checks
 * the enabled flag, changes the live state of one device and, if a message is due, builds it from
 * that fresh state. The getters of keys, buttons and pads show the change only after the devices'
 * next endFrame, while the messages are posted at once. The flag starts false, so presses and
 * moves are dropped until setEnabled(true).
 */
#include "Input/CEventRouter.h"

#include "Input/CGamepad.h"
#include "Input/CInputDevices.h"
#include "Input/CKeyboard.h"
#include "Input/CTouch.h"
#include "Platform/WindowHooks.h"

namespace Vurne {

CEventRouter::CEventRouter(CInputDevices& devices, std::function<uint32_t()> clockMs)
    : m_devices(devices), m_clockMs(std::move(clockMs))
{
}

void CEventRouter::closeRequested()
{
    Platform::PostMessage(m_window, Platform::WM_CLOSE, 0, 0);
}

void CEventRouter::focusChanged(bool gained)
{
    Platform::SetActiveWindowState(gained ? m_window : nullptr);
    if (gained) {
        Platform::PostMessage(m_window, Platform::WM_SETFOCUS, 0, 0);
        return;
    }
    // Only keyboard and mouse are released here; pads and touches keep their state.
    m_devices.releaseHeld();
    Platform::PostMessage(m_window, Platform::WM_KILLFOCUS, 0, 0);
}

void CEventRouter::key(int scanCode, bool down)
{
    // Releases pass even while disabled, so that no key stays down for ever.
    if (m_enabled || !down) m_devices.keyboard().setKey(scanCode, down);
}

// Reads the live buttons, so callers update the mouse first: a left press then carries MK_LBUTTON
// and a left release does not. Button and wheel messages reuse the position of the last accepted
// move.
void CEventRouter::postMouse(uint32_t message, uintptr_t extra)
{
    CMouse& mouse = m_devices.mouse();
    uintptr_t held = extra;
    if (mouse.isButtonLive(CMouse::kLeft)) held |= Platform::MK_LBUTTON;
    if (mouse.isButtonLive(CMouse::kRight)) held |= Platform::MK_RBUTTON;
    Platform::PostMessage(m_window, message, held, Platform::MakePointParam(m_x, m_y));
}

void CEventRouter::mouseMove(int x, int y)
{
    if (!m_enabled) return;
    m_x = x;
    m_y = y;
    m_devices.mouse().moveTo(x, y);
    postMouse(Platform::WM_MOUSEMOVE);
}

void CEventRouter::mouseButton(CMouse::EButton button, bool down, int clicks)
{
    if (!m_enabled) {
        // The device still learns of the release, but no message is posted.
        if (!down) m_devices.mouse().setButton(button, false);
        return;
    }
    m_devices.mouse().setButton(button, down);
    const bool left = button == CMouse::kLeft;
    // Left presses with clicks of 1, 2 and 3 give down, double-click and down again; the right
    // button gives a plain down each time.
    uint32_t message = 0;
    if (!down) {
        message = left ? Platform::WM_LBUTTONUP : Platform::WM_RBUTTONUP;
    } else if (left && clicks == 2) {
        message = Platform::WM_LBUTTONDBLCLK;
    } else {
        message = left ? Platform::WM_LBUTTONDOWN : Platform::WM_RBUTTONDOWN;
    }
    postMouse(message);
}

void CEventRouter::mouseWheel(int steps)
{
    if (!m_enabled || steps == 0) return;
    m_devices.mouse().turnWheel(steps);
    // The turn is in the high word of wParam, 120 per step.
    const auto delta = static_cast<uint16_t>(static_cast<int16_t>(steps * 120));
    // One step back is -120, or 0xFF88 as 16 bits, so extra becomes 0xFF880000. Without the
    // unsigned cast the sign would spread above the high word.
    postMouse(Platform::WM_MOUSEWHEEL, static_cast<uintptr_t>(delta) << 16);
}

void CEventRouter::padConnected(int pad, bool connected)
{
    m_devices.gamepad().setConnected(pad, connected);
}

void CEventRouter::padButton(int pad, uint32_t mask, bool down)
{
    if (m_enabled || !down) m_devices.gamepad().setButton(pad, mask, down);
}

void CEventRouter::padTrigger(int pad, int trigger, float value)
{
    if (m_enabled) m_devices.gamepad().setTrigger(pad, trigger, value);
}

void CEventRouter::padThumb(int pad, int stick, float x, float y)
{
    if (m_enabled) m_devices.gamepad().setThumb(pad, stick, x, y);
}

void CEventRouter::touchDown(int64_t id, int x, int y)
{
    // CTouch subtracts this start time from the time given to endFrame, so both must come from the
    // same clock.
    if (m_enabled) m_devices.touch().begin(id, x, y, m_clockMs());
}

void CEventRouter::touchMove(int64_t id, int x, int y)
{
    if (m_enabled) m_devices.touch().move(id, x, y);
}

void CEventRouter::touchUp(int64_t id)
{
    // A lift passes even while disabled, so no contact stays down for ever.
    m_devices.touch().end(id);
}

}  // namespace Vurne
