/*
 * Takes a reference to each device when built, adds one for every getter call and gives back only
 * its own at the end.
 */
#include "Input/CInputSystem.h"

#include "Input/CGamepad.h"
#include "Input/CInputDevices.h"
#include "Input/CKeyboard.h"
#include "Input/CMouse.h"
#include "Input/CTouch.h"

namespace Vurne {
namespace {

// Returns the same pointer, so it fits in an initializer or a return. Whoever receives a device
// from a getter must release it.
template <class T>
T* withReference(T* device)
{
    device->AddRef();
    return device;
}

}  // namespace

CInputSystem::CInputSystem(CInputDevices& devices)
    : m_mouse(withReference(&devices.mouse())),
      m_keyboard(withReference(&devices.keyboard())),
      m_gamepad(withReference(&devices.gamepad())),
      m_touch(withReference(&devices.touch()))
{
}

CInputSystem::~CInputSystem()
{
    m_mouse->Release();
    m_keyboard->Release();
    m_gamepad->Release();
    m_touch->Release();
}

IMouse* CInputSystem::GetMouse()
{
    return withReference(m_mouse);
}
IKeyboard* CInputSystem::GetKeyboard()
{
    return withReference(m_keyboard);
}
IGamepad* CInputSystem::GetGamepad()
{
    return withReference(m_gamepad);
}
ITouch* CInputSystem::GetTouch()
{
    return withReference(m_touch);
}

}  // namespace Vurne
