/*
 * Keeps the button levels of each key; codes out of range are ignored when set and read as up.
 */
#include "Input/CKeyboard.h"

namespace Vurne {
namespace {

bool isKeyCode(int key)
{
    return key >= 0 && key < CKeyboard::kKeyCount;
}

}  // namespace

void CKeyboard::setKey(int key, bool down)
{
    if (isKeyCode(key)) m_keys[key].set(down);
}

void CKeyboard::endFrame()
{
    for (SButtonLevels& key : m_keys) key.endFrame();
}

void CKeyboard::releaseAll()
{
    // The frame's level stays until endFrame, which then shows a held key as released once.
    for (SButtonLevels& key : m_keys) key.live = false;
}

int CKeyboard::IsKeyDown(int key, int flag)
{
    const int state = GetKeyState(key);
    // A nonzero flag asks for the new press only.
    if (flag) return state == kButtonPressed ? 1 : 0;
    return (state == kButtonPressed || state == kButtonHeld) ? 1 : 0;
}

int CKeyboard::IsKeyUp(int key)
{
    return GetKeyState(key) == kButtonReleased ? 1 : 0;
}

int CKeyboard::GetKeyState(int key)
{
    return isKeyCode(key) ? m_keys[key].state() : kButtonUp;
}

}  // namespace Vurne
