#pragma once
// CKeyboard: the keyboard device. Keys are the Windows scan codes 0..219;
// the back end translates its own key numbers before calling setKey.
#include "Input/ButtonState.h"
#include "Vurne/IKeyboard.h"

namespace Vurne {

class CKeyboard final : public TRefCounted<IKeyboard> {
public:
    static constexpr int kKeyCount = 220;

    void setKey(int key, bool down);  // codes outside 0..219 are ignored
    void endFrame();
    void releaseAll();  // the window lost the keyboard: every key goes up

    int IsKeyDown(int key, int flag) override;
    int IsKeyUp(int key) override;
    int GetKeyState(int key) override;

private:
    SButtonLevels m_keys[kKeyCount];
};

}  // namespace Vurne
