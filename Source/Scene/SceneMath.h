#pragma once
// Small matrix helpers shared by the scene's script classes.
#include "Vurne/Matrix4x4.h"
#include "Vurne/Vector3D.h"

namespace Vaskel {

// The Euler angles, in degrees, of a rotation built as
// Matrix4x4::RotationZXY(x, y, z): x in -90..90, y and z in -180..180. Near
// x = +-90 (gimbal lock) z is 0 and y takes the whole turn. The arcsine
// arguments are clamped to -1..1, so a matrix with some scale or rounding
// still gives finite angles.
Vurne::Vector3D matrixToEulerDegrees(const Vurne::Matrix4x4& rotation);

}  // namespace Vaskel
