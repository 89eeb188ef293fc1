#pragma once
// The state code of a button or key from its level in the previous and the
// current frame: 0 up, 1 newly pressed, 2 held, 3 released.
namespace Vurne {

enum EButtonState : int { kButtonUp = 0, kButtonPressed = 1, kButtonHeld = 2, kButtonReleased = 3 };

constexpr int ButtonState(bool previous, bool current)
{
    if (current) return previous ? kButtonHeld : kButtonPressed;
    return previous ? kButtonReleased : kButtonUp;
}

// One button's levels: the live level that events change, a latch that
// remembers a press released again before the frame ended (so a quick tap
// still shows as pressed for one frame), and the levels of the last two
// frames.
struct SButtonLevels {
    bool live = false;
    bool latched = false;
    bool previous = false;
    bool current = false;

    void set(bool down)
    {
        live = down;
        if (down) latched = true;
    }
    void endFrame()
    {
        previous = current;
        current = live || latched;
        latched = false;
    }
    void forgetEdge() { previous = current; }
    int state() const { return ButtonState(previous, current); }
};

}  // namespace Vurne
