#pragma once
// Oriented box: centre, three unit axes and the half extent along each.
#include "Vurne/Vector3D.h"

namespace Vurne {

struct CBoxOBB {
    Vector3D centre;
    Vector3D axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float extent[3] = {0, 0, 0};
};

}  // namespace Vurne
