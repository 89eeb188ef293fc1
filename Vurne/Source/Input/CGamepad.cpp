/*
 * Keeps each pad in two layers: events write the live values, and endFrame turns them into the
 * values that the getters read. Setters ignore an unknown pad, mask, trigger or stick, and getters
 * answer up or zero for it.
 */
#include "Input/CGamepad.h"

#include <algorithm>
#include <iterator>

#include "Input/CInputHost.h"
#include "Vurne/Vector2D.h"

namespace Vurne {
namespace {

// Clamps to [low, 1]; NaN (a script can pass anything) becomes low.
float clampUnit(float value, float low)
{
    // NaN fails every comparison, so the negated test catches it where value < low would let it
    // through. With low -1, -3 becomes -1, 0.4 stays and 7 becomes 1.
    if (!(value >= low)) return low;
    return value > 1.0f ? 1.0f : value;
}

}  // namespace

int CGamepad::buttonIndex(uint32_t mask)
{
    // The whole mask must match: 0x3 gives -1 although both its bits are known. The index is not
    // the bit number, as 0x1000 is entry 10.
    for (int i = 0; i < kButtonCount; ++i) {
        if (kMasks[i] == mask) return i;
    }
    return -1;
}

void CGamepad::setConnected(int pad, bool connected)
{
    if (!isPad(pad)) return;
    SPad& slot = m_pads[pad];
    slot.connected = connected;
    if (!connected) {
        // Only the live level drops, so a held button still shows as released for one frame, and a
        // press latched since the last endFrame is still seen.
        for (SButtonLevels& button : slot.buttons) button.live = false;
        std::fill(std::begin(slot.liveTriggers), std::end(slot.liveTriggers), 0.0f);
        for (float* stick : slot.liveThumbs) stick[0] = stick[1] = 0.0f;
    }
}

void CGamepad::setButton(int pad, uint32_t mask, bool down)
{
    const int index = buttonIndex(mask);
    if (isPad(pad) && index >= 0) m_pads[pad].buttons[index].set(down);
}

void CGamepad::setTrigger(int pad, int trigger, float value)
{
    if (isPad(pad) && (trigger == 0 || trigger == 1))
        m_pads[pad].liveTriggers[trigger] = clampUnit(value, 0.0f);
}

void CGamepad::setThumb(int pad, int stick, float x, float y)
{
    if (!isPad(pad) || (stick != 0 && stick != 1)) return;
    m_pads[pad].liveThumbs[stick][0] = clampUnit(x, -1.0f);
    m_pads[pad].liveThumbs[stick][1] = clampUnit(y, -1.0f);
}

void CGamepad::endFrame()
{
    for (SPad& pad : m_pads) {
        for (SButtonLevels& button : pad.buttons) button.endFrame();
        // Triggers and sticks have no latch: a pull that is let go again before endFrame leaves no
        // trace.
        std::copy(std::begin(pad.liveTriggers), std::end(pad.liveTriggers), pad.triggers);
        for (int stick = 0; stick < 2; ++stick) {
            pad.thumbs[stick][0] = pad.liveThumbs[stick][0];
            pad.thumbs[stick][1] = pad.liveThumbs[stick][1];
        }
    }
}

int CGamepad::GetButtonState(int pad, int mask)
{
    const int index = buttonIndex(static_cast<uint32_t>(mask));
    if (!isPad(pad) || index < 0) return kButtonUp;
    return m_pads[pad].buttons[index].state();
}

float CGamepad::GetTriggerValue(int pad, int trigger)
{
    if (!isPad(pad) || (trigger != 0 && trigger != 1)) return 0.0f;
    return m_pads[pad].triggers[trigger];
}

void CGamepad::GetThumbValue(Vector2D* out, int pad, int stick)
{
    if (!out) return;
    out->x = out->y = 0.0f;
    if (!isPad(pad) || (stick != 0 && stick != 1)) return;
    out->x = m_pads[pad].thumbs[stick][0];
    out->y = m_pads[pad].thumbs[stick][1];
}

void CGamepad::SetVibration(int pad, float strength, float milliseconds)
{
    if (!isPad(pad) || !m_pads[pad].connected || !m_host) return;
    // Strength and duration come from scripts: NaN and negatives mean none.
    m_host->rumblePad(pad, clampUnit(strength, 0.0f), milliseconds > 0.0f ? milliseconds : 0.0f);
}

}  // namespace Vurne
