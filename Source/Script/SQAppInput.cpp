// SQApp: keyboard, mouse, touch, gamepad and cursor methods. Devices come
// from the owner task, which hands out the null devices while another task
// covers it; a device the application lacks gives the neutral answers.
#include "App/CApp.h"
#include "App/CTask.h"
#include "Platform/Messages.h"
#include "Script/SQApp.h"
#include "Script/SQAppShared.h"
#include "Vurne/IGamepad.h"
#include "Vurne/IKeyboard.h"
#include "Vurne/IMouse.h"
#include "Vurne/ITouch.h"
#include "Vurne/Vector2D.h"

namespace Vaskel::Squirrel {

namespace {

// A missing owner task and a missing mouse both come out as null, so callers need to test only one
// pointer. The three helpers below follow the same rule.
Vurne::IMouse* mouseOf(CTask* task)
{
    return task ? task->getMouse(false) : nullptr;
}
Vurne::ITouch* touchOf(CTask* task)
{
    return task ? task->getTouch(false) : nullptr;
}
Vurne::IKeyboard* keyboardOf(CTask* task)
{
    return task ? task->getKeyboard(false) : nullptr;
}
Vurne::IGamepad* gamepadOf(CTask* task)
{
    return task ? task->getGamepad(false) : nullptr;
}

// The script variables take floats, so a whole number beyond 16777216 may be rounded: 16777217
// arrives as 16777216.
void writeIntPair(const int32_t pair[2])
{
    writeMathPair(static_cast<float>(pair[0]), static_cast<float>(pair[1]));
}

}  // namespace

// Keyboard ---------------------------------------------------------------------

int SQApp::isKeyDown(int key, int repeatMs)
{
    CTask* task = getTask();
    // The task answers here, not the device, because the call carries a repeat time. The cast
    // makes a negative time huge: -1 becomes 4294967295.
    return task ? task->isKeyDown(key, 0, static_cast<uint32_t>(repeatMs)) : 0;
}

int SQApp::isKeyUp(int key)
{
    CTask* task = getTask();
    return task ? task->isKeyUp(key) : 0;
}

// Reads the device directly, while isKeyDown and isKeyUp go through the task.
int SQApp::getKeyState(int key)
{
    Vurne::IKeyboard* keyboard = keyboardOf(getTask());
    return keyboard ? keyboard->GetKeyState(key) : 0;
}

// Mouse --------------------------------------------------------------------------

void SQApp::getCursorPosition()
{
    Vurne::IMouse* mouse = mouseOf(getTask());
    // Without a mouse the pair is 0, 0, which a script cannot tell from a cursor that really
    // stands there.
    const int32_t position[2] = {mouse ? mouse->GetX() : 0, mouse ? mouse->GetY() : 0};
    writeIntPair(position);
}

void SQApp::setCursorPosition(int x, int y)
{
    const int32_t position[2] = {x, y};
    if (Vurne::IMouse* mouse = mouseOf(getTask())) mouse->SetPosition(position);
}

int SQApp::getMouseButtonStateL()
{
    Vurne::IMouse* mouse = mouseOf(getTask());
    return mouse ? mouse->GetLeftButtonState() : 0;
}

int SQApp::getMouseButtonStateR()
{
    Vurne::IMouse* mouse = mouseOf(getTask());
    return mouse ? mouse->GetRightButtonState() : 0;
}

int SQApp::getMouseWheelState()
{
    // The neutral wheel answer is 4, not 0 as for the buttons, so scripts must not take 0 to mean
    // that the wheel is at rest.
    constexpr int kNoWheelMovement = 4;
    Vurne::IMouse* mouse = mouseOf(getTask());
    return mouse ? mouse->GetWheelState() : kNoWheelMovement;
}

void SQApp::getMouseMove()
{
    Vurne::IMouse* mouse = mouseOf(getTask());
    const int32_t move[2] = {mouse ? mouse->GetMoveX() : 0, mouse ? mouse->GetMoveY() : 0};
    writeIntPair(move);
}

void SQApp::clearMouseInput()
{
    if (Vurne::IMouse* mouse = mouseOf(getTask())) mouse->Clear();
}

// Touch ----------------------------------------------------------------------------

int SQApp::getTouchContactNum()
{
    Vurne::ITouch* touch = touchOf(getTask());
    return touch ? touch->GetContactCount() : 0;
}

int SQApp::getTouchState(int contact)
{
    Vurne::ITouch* touch = touchOf(getTask());
    // The device takes the contact by address. It points at this call's own parameter, so it is
    // valid only until the method returns.
    return touch ? touch->GetState(&contact) : 0;
}

int SQApp::isTouchMoving(int contact)
{
    Vurne::ITouch* touch = touchOf(getTask());
    return touch ? touch->IsMoving(&contact) : 0;
}

void SQApp::getTouchMove(int contact)
{
    // The zeros are written even when there is no touch device. Skipping the write would leave the
    // script reading the pair of an earlier call, since all two-number methods share the same
    // result variables.
    int32_t move[2] = {0, 0};
    if (Vurne::ITouch* touch = touchOf(getTask())) touch->GetMove(move, &contact);
    writeIntPair(move);
}

void SQApp::getTouchPosition(int contact)
{
    int32_t position[2] = {0, 0};
    if (Vurne::ITouch* touch = touchOf(getTask())) touch->GetPosition(position, &contact);
    writeIntPair(position);
}

int SQApp::getTouchTime(int contact)
{
    Vurne::ITouch* touch = touchOf(getTask());
    return touch ? touch->GetTime(&contact) : 0;
}

void SQApp::getTouchVelocity(int contact)
{
    // Velocity stays in floats and bypasses writeIntPair, which would cut off the fractions.
    Vurne::Vector2D velocity(0.0f, 0.0f);
    if (Vurne::ITouch* touch = touchOf(getTask())) touch->GetVelocity(&velocity, &contact);
    writeMathPair(velocity.x, velocity.y);
}

void SQApp::clearTouchInput()
{
    if (Vurne::ITouch* touch = touchOf(getTask())) touch->Clear();
}

// Gamepads ---------------------------------------------------------------------------

int SQApp::isButtonDown(int pad, int button, int repeatMs)
{
    CTask* task = getTask();
    // The task does the reading below, but the device is checked first, so that without gamepads
    // the answer is 0 and the task is not asked.
    if (!task || !gamepadOf(task)) return 0;
    return task->isButtonDown(pad, static_cast<uint32_t>(button), 0, static_cast<uint32_t>(repeatMs));
}

int SQApp::getGamepadButtonState(int pad, int button)
{
    Vurne::IGamepad* gamepad = gamepadOf(getTask());
    return gamepad ? gamepad->GetButtonState(pad, button) : 0;
}

float SQApp::getGamepadTriggerValue(int pad, int trigger)
{
    Vurne::IGamepad* gamepad = gamepadOf(getTask());
    return gamepad ? gamepad->GetTriggerValue(pad, trigger) : 0.0f;
}

void SQApp::getGamepadThumbValue(int pad, int stick)
{
    Vurne::Vector2D value(0.0f, 0.0f);
    if (Vurne::IGamepad* gamepad = gamepadOf(getTask())) gamepad->GetThumbValue(&value, pad, stick);
    writeMathPair(value.x, value.y);
}

void SQApp::setGamepadVibration(int pad, float strength, int durationMs)
{
    // The duration passes through unsigned before it becomes a float, so a negative one turns into
    // a very long one: -1 becomes 4294967295, which rounds to 4294967296.0f.
    if (Vurne::IGamepad* gamepad = gamepadOf(getTask()))
        gamepad->SetVibration(pad, strength, static_cast<float>(static_cast<uint32_t>(durationMs)));
}

// Cursor ---------------------------------------------------------------------------------

// The system counter nests; one step back keeps it at 0 (shown) or -1
// (hidden), so repeated calls do not accumulate.
void SQApp::showCursor(int flag)
{
    if (flag != 0) {
        // ShowCursor returns the new counter. From -1 it gives 0 and stays there; from 0 it gives
        // 1, and the second call takes it back to 0.
        if (Platform::ShowCursor(true) > 0) Platform::ShowCursor(false);
    } else {
        // The mirror case: from 0 the counter drops to -1 and stays; from -1 it reaches -2 and is
        // raised to -1 again.
        if (Platform::ShowCursor(false) < -1) Platform::ShowCursor(true);
    }
}

// A request for this frame: the application's update shows it, then falls back to the arrow.
void SQApp::setCursor(int kind)
{
    // The kind is stored unchecked, and a later call in the same frame replaces an earlier one.
    if (CApp::instance) CApp::instance->cursorKind = kind;
}

// Returns the pending request, so once the update has fallen back to the arrow, a script no longer
// sees the kind it set.
int SQApp::getCursor()
{
    return CApp::instance ? CApp::instance->cursorKind : 0;
}

}  // namespace Vaskel::Squirrel
