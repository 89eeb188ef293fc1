#pragma once
// IPhysicsWorld: one rigid-body world. The application keeps worlds by id
// and steps every one of them by 1/60 s each frame.
#include "Vurne/IInterface.h"

namespace Vurne {

class IPhysicsWorld : public IInterface {
public:
    virtual void SetParameter(const float& value) = 0;  // stored only
    virtual void Step(float seconds) = 0;
};

}  // namespace Vurne
