/*
 * Keeps a model's frame tree linked from both ends and derives each frame's matrices from its
 * model parent's. updateMatrices multiplies local by parent matrices, so a parent must be brought
 * up to date before its model children. During a pose blend, blendFrameMatrix mixes the captured
 * pose with the local one before the result goes into worldMatrix and skinMatrix, while
 * globalMatrix stays free of the blend.
 */
#include "Model/CModelFrame.h"

#include <algorithm>
#include <cmath>

#include "Vurne/Vector4D.h"

namespace Vaskel {

CModelFrame::CModelFrame(const std::string& name, CModelFrame* modelParent) : CFrame(name)
{
    setModelParent(modelParent);
}

CModelFrame::~CModelFrame()
{
    if (m_modelParent) m_modelParent->removeModelChild(this);
    // A child may already point to another parent, since removeModelChild leaves that pointer
    // alone; such a child keeps its link.
    for (CModelFrame* child : m_modelChildren)
        if (child->m_modelParent == this) child->m_modelParent = nullptr;
}

bool CModelFrame::isModelSelfOrDescendant(const CModelFrame* frame) const
{
    // Walk up from the candidate: the tree has no loops, so this ends.
    for (const CModelFrame* f = frame; f; f = f->m_modelParent)
        if (f == this) return true;
    return false;
}

bool CModelFrame::setModelParent(CModelFrame* parent)
{
    // Checked before any link changes: a parent at or below this frame would close a loop, and the
    // walk up would never end.
    if (parent && isModelSelfOrDescendant(parent)) return false;
    if (m_modelParent) m_modelParent->removeModelChild(this);
    m_modelParent = parent;
    // Setting the same parent again moves the frame to the end of the list, because it was removed
    // just above.
    if (parent && std::find(parent->m_modelChildren.begin(), parent->m_modelChildren.end(), this) ==
                      parent->m_modelChildren.end())
        parent->m_modelChildren.push_back(this);
    return true;
}

void CModelFrame::removeModelChild(CModelFrame* child)
{
    m_modelChildren.erase(std::remove(m_modelChildren.begin(), m_modelChildren.end(), child),
                          m_modelChildren.end());
}

namespace {

constexpr float kDegreesPerRadian = 57.29578f;

// Turns axis b towards axis a by the share w of the angle between them; a
// when the two are (nearly) parallel or one is zero.
Vurne::Vector3D turnAxis(const Vurne::Vector3D& b, const Vurne::Vector3D& a, float w)
{
    Vurne::Vector3D n;
    n.Cross(b, a);
    // For unit axes this is the squared sine of their angle, so opposite axes also end here: they
    // give no usable rotation axis.
    if (n.LengthSq() < 1e-6f) return a;
    // Rounding can push the dot product of unit axes past 1.
    const float c = std::clamp(b.Dot(a), -1.0f, 1.0f);
    n.Normalize();
    // With the axes 90 degrees apart and w 0.25, b turns by 1.5708 * 57.29578 * 0.25, about 22.5
    // degrees.
    const Vurne::Vector4D turned =
        b.Transform(Vurne::Matrix4x4::RotationAxis(std::acos(c) * kDegreesPerRadian * w, n));
    return {turned.x, turned.y, turned.z};
}

}  // namespace

Vurne::Matrix4x4 blendFrameMatrix(const Vurne::Matrix4x4& a, float w, const Vurne::Matrix4x4& b)
{
    if (w >= 1.0f) return a;
    if (w <= 0.0f) return b;
    const Vurne::Vector3D pa = a.GetPosition();
    const Vurne::Vector3D pb = b.GetPosition();
    // With x 2 in b, x 10 in a and w 0.25, the result is 2 + 8 * 0.25 = 4.
    const Vurne::Vector3D p = pb + (pa - pb) * w;
    Vurne::Vector3D sa, sb;
    Vurne::Matrix4x4 ra, rb;
    a.Dissolution(nullptr, &sa, &ra);
    b.Dissolution(nullptr, &sb, &rb);
    const Vurne::Vector3D s = sb + (sa - sb) * w;
    const Vurne::Vector3D right = turnAxis(rb.GetRight(), ra.GetRight(), w);
    const Vurne::Vector3D up = turnAxis(rb.GetUp(), ra.GetUp(), w);
    const Vurne::Vector3D front = turnAxis(rb.GetFront(), ra.GetFront(), w);
    Vurne::Matrix4x4 r;
    const Vurne::Vector3D rows[3] = {right, up, front};
    for (int row = 0; row < 3; ++row) {
        r(row, 0) = rows[row].x;
        r(row, 1) = rows[row].y;
        r(row, 2) = rows[row].z;
        r(row, 3) = 0.0f;
    }
    r(3, 0) = p.x;
    r(3, 1) = p.y;
    r(3, 2) = p.z;
    r(3, 3) = 1.0f;
    // Scaling stands on the left, so it stretches the three axis rows and leaves the position in
    // row 3 as it is.
    return Vurne::Matrix4x4::Scaling(s) * r;
}

void CModelFrame::updateMatrices(float w)
{
    const Vurne::Matrix4x4 parentGlobal =
        m_modelParent ? m_modelParent->globalMatrix : getParentWorldMatrix();
    globalMatrix = localMatrix * parentGlobal;
    if (w > 0.0f) {
        const Vurne::Matrix4x4 parentWorld =
            m_modelParent ? m_modelParent->worldMatrix : getParentWorldMatrix();
        // The parent's worldMatrix already carries its own blend, so blends add up down the tree;
        // globalMatrix must not be used here.
        worldMatrix = blendFrameMatrix(blendSourceMatrix, w, localMatrix) * parentWorld;
    } else {
        worldMatrix = globalMatrix;
    }
    skinMatrix = offsetMatrix * worldMatrix;
    blendWeight = w;
    updateChildren();
}

}  // namespace Vaskel
