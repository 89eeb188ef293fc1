#pragma once
// The rigid-body record of the physics-setting file: 376 bytes,
// little-endian. Sizes are stored without the model scale; the frame matrix
// is the frame's physics pose with the model scale taken out.
#include <array>
#include <cstdint>

#include "Scene/SettingRecordName.h"
#include "Vurne/Matrix4x4.h"
#include "Vurne/Vector3D.h"

namespace ByteIO {
class CByteReader;
class CByteWriter;
}  // namespace ByteIO

namespace Vaskel {

struct SRigidBodySetting {
    static constexpr std::size_t kSize = 376;

    SettingName name{};
    SettingName frameName{};
    Vurne::Matrix4x4 frameMatrix;
    float mass = 0.0f;
    float friction = 0.0f;
    float restitution = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    std::int32_t gravityEnabled = 0;
    std::array<std::uint32_t, 3> reserved{};
    std::int32_t bodyState = 0;
    std::int32_t shapeKind = 0;  // 0 sphere, 1 box, 2 cylinder, 3 capsule, 4 plane
    Vurne::Vector3D shapeSize;

    // Reads one record; false (the reader failed) when it is cut short.
    bool read(ByteIO::CByteReader& reader);
    bool write(ByteIO::CByteWriter& writer) const;
};

}  // namespace Vaskel
