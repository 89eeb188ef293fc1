#pragma once
// CMouse: the mouse device. Positions are back-buffer pixels; the back end
// maps window coordinates before calling moveTo. Moves and wheel turns add up
// between idle turns and become the frame's values at endFrame.
#include "Input/ButtonState.h"
#include "Vurne/IMouse.h"

namespace Vurne {

class CInputHost;

class CMouse final : public TRefCounted<IMouse> {
public:
    enum EButton { kLeft = 0, kRight = 1 };
    static constexpr int kWheelNone = 4;
    static constexpr int kWheelAway = 1;
    static constexpr int kWheelTowards = 2;

    void setHost(CInputHost* host) { m_host = host; }

    void moveTo(int x, int y);
    void setButton(EButton button, bool down);
    void turnWheel(int steps);  // positive: away from the user
    void endFrame();
    void releaseAll();
    bool isButtonLive(EButton button) const { return m_buttons[button].live; }

    int GetX() override { return m_x; }
    int GetY() override { return m_y; }
    int GetMoveX() override { return m_moveX; }
    int GetMoveY() override { return m_moveY; }
    int GetLeftButtonState() override { return m_buttons[kLeft].state(); }
    int GetRightButtonState() override { return m_buttons[kRight].state(); }
    int GetWheelState() override { return m_wheelState; }
    void SetPosition(const int32_t xy[2]) override;
    void Clear() override;

private:
    CInputHost* m_host = nullptr;
    SButtonLevels m_buttons[2];
    bool m_knowsPosition = false;
    int m_liveX = 0, m_liveY = 0;
    int m_pendingMoveX = 0, m_pendingMoveY = 0;
    int m_pendingWheel = 0;
    int m_x = 0, m_y = 0;
    int m_moveX = 0, m_moveY = 0;
    int m_wheelState = kWheelNone;
};

}  // namespace Vurne
