#include "Vurne/Vector4D.h"

#include "Vurne/Matrix4x4.h"

namespace Vurne {

Vector4D& Vector4D::Transform(const Matrix4x4& m)
{
    const Vector4D v = *this;
    x = v.x * m[0] + v.y * m[4] + v.z * m[8] + v.w * m[12];
    y = v.x * m[1] + v.y * m[5] + v.z * m[9] + v.w * m[13];
    z = v.x * m[2] + v.y * m[6] + v.z * m[10] + v.w * m[14];
    w = v.x * m[3] + v.y * m[7] + v.z * m[11] + v.w * m[15];
    return *this;
}

Vector4D& Vector4D::TransformCoord(const Matrix4x4& m)
{
    Transform(m);
    // A point on the eye plane has no projection; it is left undivided
    // rather than turned into infinities.
    if (w != 0.0f) {
        x /= w;
        y /= w;
        z /= w;
        w = 1.0f;
    }
    return *this;
}

}  // namespace Vurne
