#pragma once
// SListener: where the mixer's 3D voices are heard from.
#include "Vurne/Matrix4x4.h"
#include "Vurne/Vector3D.h"

namespace Vurne {

struct SListener {
    Vector3D position{};
    Matrix4x4 rotation = Matrix4x4::Identity();  // listener axes in rows
};

}  // namespace Vurne
