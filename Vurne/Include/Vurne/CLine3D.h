#pragma once
// A line through two points, and its intersection with a plane.
#include "Vurne/CPlane.h"
#include "Vurne/Vector3D.h"

namespace Vurne {

struct CLine3D {
    Vector3D start;
    Vector3D end;

    constexpr CLine3D() = default;
    constexpr CLine3D(const Vector3D& start_, const Vector3D& end_) : start(start_), end(end_) {}
};

namespace Collision {

// Where the infinite line through line.start and line.end meets the plane;
// false (point untouched) when they are parallel or the line has no length.
bool Line_Plane(const CLine3D& line, const CPlane& plane, Vector3D& point);

}  // namespace Collision
}  // namespace Vurne
