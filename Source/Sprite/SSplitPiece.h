#pragma once
// SSplitPiece: one cell of a divided sprite. Positions are source pixels with
// the origin at the sprite's top-left and y down; corners in the order
// top-left, top-right, bottom-left, bottom-right.
#include "Vurne/Vector2D.h"
#include "Vurne/Vector3D.h"

namespace Vaskel {

struct SSplitPiece {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    Vurne::Vector3D posePosition{0.0f, 0.0f, 0.0f};  // displacement from the split motion
    Vurne::Vector3D poseRotation{0.0f, 0.0f, 0.0f};
    Vurne::Vector2D jitter[4];                 // displacement of the cell's corners
    Vurne::Vector2D groupCentre;               // mean centre of the group's pieces
    Vurne::Vector3D centre{0.0f, 0.0f, 0.0f};  // cell centre relative to the sprite's centre
    int leader = -1;                           // the group's root; -1 for the root itself
    int memberCount = 1;                       // pieces in the group
    int group = -1;
    Vurne::Vector2D uvs[4];
    Vurne::Vector2D corners[4];  // jittered corners
};

}  // namespace Vaskel
