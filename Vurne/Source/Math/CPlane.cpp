/*
 * Builds planes from a unit normal and the negated dot product of that normal with a point on the
 * plane.
 */
#include "Vurne/CPlane.h"

namespace Vurne {

CPlane& CPlane::FromNormal(const Vector3D& point, const Vector3D& normal)
{
    Vector3D n = normal;
    n.Normalize();
    *this = CPlane(n.x, n.y, n.z, -n.Dot(point));
    return *this;
}

CPlane& CPlane::FromPoint(const Vector3D& p1, const Vector3D& p2, const Vector3D& p3)
{
    Vector3D normal;
    // Swapping p2 and p3 flips the normal.
    normal.Cross(p2 - p1, p3 - p1);
    return FromNormal(p1, normal);
}

}  // namespace Vurne
