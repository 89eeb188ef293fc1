#pragma once
// SBoundingVolume: a bounding volume of a model part, placed by the world
// matrix of the frame it is attached to: a sphere (centre, radius) or an
// oriented box (centre, three axes, three half-extents). Other kinds exist
// in model files and bound nothing for the shadows.
#include <array>

#include "Vurne/Vector3D.h"

namespace Vaskel {

class CFrame;

struct SBoundingVolume {
    static constexpr int kSphere = 0;
    static constexpr int kOrientedBox = 2;

    const CFrame* frame = nullptr;  // null: the volume is in world space
    int kind = kSphere;
    Vurne::Vector3D centre;
    float radius = 0.0f;  // sphere
    std::array<Vurne::Vector3D, 3> axes = {Vurne::Vector3D{1, 0, 0}, Vurne::Vector3D{0, 1, 0},
                                           Vurne::Vector3D{0, 0, 1}};  // box
    std::array<float, 3> halfExtents = {0.0f, 0.0f, 0.0f};             // box
};

}  // namespace Vaskel
