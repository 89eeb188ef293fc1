#pragma once
// IMouse: the pointer in back-buffer pixels (window coordinates scaled to the
// screen size). Button states: 0 up, 1 newly pressed, 2 held, 3 released.
#include <cstdint>

#include "Vurne/IInterface.h"

namespace Vurne {

class IMouse : public IInterface {
public:
    virtual int GetX() = 0;
    virtual int GetY() = 0;
    virtual int GetMoveX() = 0;  // movement during the last frame
    virtual int GetMoveY() = 0;
    virtual int GetLeftButtonState() = 0;
    virtual int GetRightButtonState() = 0;
    // 4 no wheel movement in the last frame, 1 turned away from the user,
    // 2 turned towards the user.
    virtual int GetWheelState() = 0;
    virtual void SetPosition(const int32_t xy[2]) = 0;  // warps the pointer
    virtual void Clear() = 0;                           // forgets edges and moves
};

}  // namespace Vurne
