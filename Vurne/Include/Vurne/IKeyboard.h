#pragma once
// IKeyboard: keys by the keyboard's scan codes 0..219, in the Windows
// numbering (set 1; the extended keys at 0x80 + code): F2 = 0x3C,
// space = 57, up arrow = 0xC8. Codes outside 0..219 read as up.
#include "Vurne/IInterface.h"

namespace Vurne {

class IKeyboard : public IInterface {
public:
    // flag 0: 1 while the key is held (also in the frame it went down);
    // flag 1: 1 only in the frame the key went down.
    virtual int IsKeyDown(int key, int flag) = 0;
    virtual int IsKeyUp(int key) = 0;  // 1 in the frame the key was released
    // 0 up, 1 newly pressed, 2 held, 3 released.
    virtual int GetKeyState(int key) = 0;
};

}  // namespace Vurne
