#pragma once
// Plane a x + b y + c z + d = 0 with a unit normal (a, b, c).
#include "Vurne/Vector3D.h"

namespace Vurne {

struct CPlane {
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;

    constexpr CPlane() = default;
    constexpr CPlane(float a_, float b_, float c_, float d_) : a(a_), b(b_), c(c_), d(d_) {}

    // Through point with normal (normalised here; a zero normal gives the
    // empty plane 0, 0, 0, 0).
    CPlane& FromNormal(const Vector3D& point, const Vector3D& normal);
    // Through three points; normal = (p2 - p1) x (p3 - p1), normalised.
    CPlane& FromPoint(const Vector3D& p1, const Vector3D& p2, const Vector3D& p3);

    Vector3D Normal() const { return {a, b, c}; }
    // Signed distance-like value of a point: a x + b y + c z + d.
    float DotCoord(const Vector3D& p) const { return a * p.x + b * p.y + c * p.z + d; }
};

}  // namespace Vurne
