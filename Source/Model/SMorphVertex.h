#pragma once
// SMorphVertex: one vertex of a morph target: the target shape's position and
// normal themselves (not offsets from the base mesh). 24 bytes.
#include "Vurne/Vector3D.h"

namespace Vaskel {

struct SMorphVertex {
    Vurne::Vector3D position;
    Vurne::Vector3D normal;
};

static_assert(sizeof(SMorphVertex) == 24, "the mesh buffer reads 24-byte morph records");

}  // namespace Vaskel
