#pragma once
// ITouch: the touch contacts of the last frame, in order of their start.
// A contact's state: 1 began this frame, 2 held, 3 ended this frame (it is
// gone the frame after). Positions and moves in back-buffer pixels. A null or
// out-of-range contact index answers the neutral values (0, (0, 0)).
#include <cstdint>

#include "Vurne/IInterface.h"

namespace Vurne {

struct Vector2D;

class ITouch : public IInterface {
public:
    virtual int GetContactCount() = 0;  // 0 without a touch device
    virtual int GetState(const int* contact) = 0;
    virtual int IsMoving(const int* contact) = 0;                  // 1 when it moved in the last frame
    virtual int GetTime(const int* contact) = 0;                   // ms since the contact began
    virtual void GetMove(int32_t out[2], const int* contact) = 0;  // during the last frame
    virtual void GetPosition(int32_t out[2], const int* contact) = 0;
    virtual void GetVelocity(Vector2D* out, const int* contact) = 0;  // pixels per second
    virtual void Clear() = 0;
};

}  // namespace Vurne
