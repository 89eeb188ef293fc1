#pragma once
// CLinePoint: one end of a CLine, a child frame of the line (or of another
// object's frame the end is tied to). Its position is in the parent's pixel
// space (x right, y down, z depth); fade is the end's alpha and colour its
// RGB, each a tween. A change of its world matrix marks the line for a
// rebuild.
#include "App/CFrame.h"
#include "Tween/CTweenValue.h"

namespace Vaskel {

class CLine;

class CLinePoint : public CFrame {
public:
    explicit CLinePoint(CLine* owner);

    // Places the end: the position scaled about the centre of the parent's
    // area by the line's scale, pixels turned into centred y-up space, then
    // through the parent; tells the line when the result changed.
    int updateWorldMatrix() override;
    Vurne::Vector2D getSize() override { return {0.0f, 0.0f}; }
    // The parent frame's scale, (1, 1, 1) without a parent.
    Vurne::Vector3D getScale() override;

    CTweenValue1D fade;
    CTweenValue3D position;
    CTweenValue3D colour;
    CLine* owner;  // not counted: the line owns its points
};

}  // namespace Vaskel
