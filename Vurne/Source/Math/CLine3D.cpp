/*
 * Finds where the infinite line through start and end meets a plane.
 */
#include "Vurne/CLine3D.h"

namespace Vurne::Collision {

bool Line_Plane(const CLine3D& line, const CPlane& plane, Vector3D& point)
{
    const Vector3D direction = line.end - line.start;
    const float denominator = plane.Normal().Dot(direction);
    if (denominator == 0.0f) return false;
    // t is 0 at start and 1 at end, but it is not limited to that range.
    const float t = -plane.DotCoord(line.start) / denominator;
    point = line.start + direction * t;
    return true;
}

}  // namespace Vurne::Collision
