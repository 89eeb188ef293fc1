#pragma once
// Vectors that scripts pass to the physics classes: any value with "x", "y"
// and "z" slots (a Vector3D instance or a table). Each slot reads as a
// float: integers convert, any other value reads 0.
#include <optional>

#include "Script/SquirrelObject.h"
#include "Vurne/Vector3D.h"

namespace Vaskel {

// The vector, or nothing when one of the three slots is missing.
std::optional<Vurne::Vector3D> scriptVector(const Squirrel::SquirrelObject& value);

}  // namespace Vaskel
