#pragma once
// CGamepad: four pad slots with XInput button masks, triggers 0..1 and
// sticks -1..1 (y up). The back end maps its controllers' buttons to the
// masks and fills the slots in the order the pads were connected.
#include <cstdint>

#include "Input/ButtonState.h"
#include "Vurne/IGamepad.h"

namespace Vurne {

class CInputHost;

class CGamepad final : public TRefCounted<IGamepad> {
public:
    static constexpr int kPadCount = 4;
    // Every mask a pad reports, in bit order.
    static constexpr uint32_t kMasks[] = {0x1,  0x2,   0x4,   0x8,    0x10,   0x20,   0x40,
                                          0x80, 0x100, 0x200, 0x1000, 0x2000, 0x4000, 0x8000};
    static constexpr int kButtonCount = sizeof(kMasks) / sizeof(kMasks[0]);

    void setHost(CInputHost* host) { m_host = host; }

    void setConnected(int pad, bool connected);  // a disconnected pad releases everything
    void setButton(int pad, uint32_t mask, bool down);
    void setTrigger(int pad, int trigger, float value);
    void setThumb(int pad, int stick, float x, float y);
    void endFrame();

    int GetButtonState(int pad, int mask) override;
    float GetTriggerValue(int pad, int trigger) override;
    void GetThumbValue(Vector2D* out, int pad, int stick) override;
    void SetVibration(int pad, float strength, float milliseconds) override;

private:
    struct SPad {
        bool connected = false;
        SButtonLevels buttons[kButtonCount];
        float liveTriggers[2] = {};
        float liveThumbs[2][2] = {};
        float triggers[2] = {};
        float thumbs[2][2] = {};
    };
    static bool isPad(int pad) { return pad >= 0 && pad < kPadCount; }
    static int buttonIndex(uint32_t mask);  // -1 for anything but one known mask

    CInputHost* m_host = nullptr;
    SPad m_pads[kPadCount];
};

}  // namespace Vurne
