#pragma once
// SRigidBodyFrame: what a rigid-body record stores of the frame its body
// follows: the frame's name, its physics pose and three reserved words. The
// model frame a body belongs to hands them over (CModelFrame::rigidBodyFrame).
#include <array>
#include <cstdint>
#include <string>

#include "Vurne/Matrix4x4.h"

namespace Vaskel {

struct SRigidBodyFrame {
    std::string name;
    Vurne::Matrix4x4 physicsMatrix;
    std::array<std::uint32_t, 3> reserved{};
};

}  // namespace Vaskel
