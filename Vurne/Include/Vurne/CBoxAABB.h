#pragma once
// Axis-aligned box.
#include "Vurne/Vector3D.h"

namespace Vurne {

struct CBoxAABB {
    Vector3D min;
    Vector3D max;
};

}  // namespace Vurne
