#pragma once
// The script value classes Vector2D, Vector3D, ColorF and Rect2DF: each
// instance owns one native value and exposes its components as float members
// ("x", "y", ...). They take no constructor arguments and have no methods;
// Vector3D instances are also accepted by native Vector3D parameters.
#include "squirrel.h"

namespace Vaskel::Squirrel {

void registerValueClasses(HSQUIRRELVM v);

}  // namespace Vaskel::Squirrel
