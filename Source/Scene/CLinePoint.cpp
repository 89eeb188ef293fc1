/*
 * Turns a line end's tweened pixel position into a world matrix. The line's scale and the parent
 * frame's scale can differ, so updateWorldMatrix applies the first to the position and then
 * corrects the parent's translation by their ratio.
 */
#include "Scene/CLinePoint.h"

#include <cstring>

#include "Scene/CLine.h"

namespace Vaskel {

using Vurne::Matrix4x4;
using Vurne::Vector3D;

namespace {

// A parent without extent on an axis (a camera-attached line has scale z 0)
// gives no rescale there instead of 0 / 0.
float ratio(float scale, float parentScale)
{
    return parentScale != 0.0f ? scale / parentScale : 1.0f;
}

}  // namespace

CLinePoint::CLinePoint(CLine* lineOwner) : CFrame({}, lineOwner), owner(lineOwner)
{
    fade.start(1.0f, 1.0f, 0u, 0);
    colour.start({1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, 0u, 0);
}

Vector3D CLinePoint::getScale()
{
    return getParent() ? getParent()->getScale() : Vector3D{1.0f, 1.0f, 1.0f};
}

int CLinePoint::updateWorldMatrix()
{
    // Copied before the overwrite below, so the end of the method can tell whether anything moved.
    const Matrix4x4 previous = worldMatrix;
    const Vurne::Vector2D size = getParentSize();
    const Vector3D s = owner ? owner->scale : Vector3D{1.0f, 1.0f, 1.0f};
    Vector3D p = position.m_scaledValue;
    // With width 200, scale 0.5 and x 20 this gives 10 + 50 = 60; the centre, 100, stays at 100.
    p.x = p.x * s.x + (size.x - s.x * size.x) * 0.5f;
    p.y = p.y * s.y + (size.y - s.y * size.y) * 0.5f;
    localMatrix =
        Matrix4x4::Translation(p.x, -p.y, p.z) * Matrix4x4::Translation(-size.x * 0.5f, size.y * 0.5f, 0.0f);
    if (CFrame* parent = getParent()) {
        worldMatrix = localMatrix * parent->getWorldMatrix();
        // The parent's own position is rescaled to the line's scale as well.
        const Vector3D parentPosition = parent->getWorldMatrix().GetPosition();
        const Vector3D parentScale = parent->getScale();
        const Vector3D r{ratio(s.x, parentScale.x), ratio(s.y, parentScale.y), ratio(s.z, parentScale.z)};
        // A parent at x 10 with scale 2, under a line of scale 1, shifts by 5 - 10 = -5.
        const Vector3D shift{parentPosition.x * r.x - parentPosition.x,
                             parentPosition.y * r.y - parentPosition.y,
                             parentPosition.z * r.z - parentPosition.z};
        worldMatrix = worldMatrix * Matrix4x4::Translation(shift);
    } else {
        worldMatrix = localMatrix;
    }
    // The comparison is bytewise and exact, so even a change from 0.0 to -0.0 marks the line.
    if (owner && std::memcmp(previous.m, worldMatrix.m, sizeof previous.m) != 0) owner->markDirty();
    updateChildren();
    return 0;
}

}  // namespace Vaskel
