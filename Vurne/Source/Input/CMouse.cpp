#include "Input/CMouse.h"

#include "Input/CInputHost.h"

namespace Vurne {

void CMouse::moveTo(int x, int y)
{
    // The first position only tells where the pointer is; it is no movement.
    if (m_knowsPosition) {
        m_pendingMoveX += x - m_liveX;
        m_pendingMoveY += y - m_liveY;
    }
    m_knowsPosition = true;
    m_liveX = x;
    m_liveY = y;
}

void CMouse::setButton(EButton button, bool down)
{
    m_buttons[button].set(down);
}

void CMouse::turnWheel(int steps)
{
    m_pendingWheel += steps;
}

void CMouse::endFrame()
{
    for (SButtonLevels& button : m_buttons) button.endFrame();
    m_x = m_liveX;
    m_y = m_liveY;
    m_moveX = m_pendingMoveX;
    m_moveY = m_pendingMoveY;
    m_wheelState = m_pendingWheel > 0 ? kWheelAway : m_pendingWheel < 0 ? kWheelTowards : kWheelNone;
    m_pendingMoveX = m_pendingMoveY = m_pendingWheel = 0;
}

void CMouse::releaseAll()
{
    for (SButtonLevels& button : m_buttons) button.live = false;
}

void CMouse::SetPosition(const int32_t xy[2])
{
    if (!xy) return;
    // The pointer jumps without a movement, and the frame sees it at once.
    m_knowsPosition = true;
    m_liveX = m_x = xy[0];
    m_liveY = m_y = xy[1];
    if (m_host) m_host->warpMouse(xy[0], xy[1]);
}

void CMouse::Clear()
{
    for (SButtonLevels& button : m_buttons) button.forgetEdge();
    m_moveX = m_moveY = 0;
    m_pendingMoveX = m_pendingMoveY = 0;
    m_pendingWheel = 0;
    m_wheelState = kWheelNone;
}

}  // namespace Vurne
