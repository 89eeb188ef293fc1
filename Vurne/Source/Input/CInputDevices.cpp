/*
 * Creates the four devices, gives back its references at the end, and passes frame ends and the
 * host on to them.
 */
#include "Input/CInputDevices.h"

#include "Input/CGamepad.h"
#include "Input/CKeyboard.h"
#include "Input/CMouse.h"
#include "Input/CTouch.h"

namespace Vurne {

CInputDevices::CInputDevices()
    : m_keyboard(new CKeyboard), m_mouse(new CMouse), m_gamepad(new CGamepad), m_touch(new CTouch)
{
}

CInputDevices::~CInputDevices()
{
    // Input systems may keep the mouse and gamepad alive after this, so their host pointer is
    // cleared while they are surely still valid.
    setHost(nullptr);
    m_keyboard->Release();
    m_mouse->Release();
    m_gamepad->Release();
    m_touch->Release();
}

void CInputDevices::setHost(CInputHost* host)
{
    m_mouse->setHost(host);
    m_gamepad->setHost(host);
}

void CInputDevices::endFrame(uint32_t nowMs)
{
    m_keyboard->endFrame();
    m_mouse->endFrame();
    m_gamepad->endFrame();
    m_touch->endFrame(nowMs);
}

void CInputDevices::releaseHeld()
{
    m_keyboard->releaseAll();
    m_mouse->releaseAll();
}

}  // namespace Vurne
