#pragma once
// The joint record of the physics-setting file: 652 bytes, little-endian.
// Frame translations and linear limits are stored without the model scale.
#include <cstdint>

#include "Scene/SJointParameters.h"
#include "Scene/SettingRecordName.h"
#include "Vurne/Matrix4x4.h"

namespace ByteIO {
class CByteReader;
class CByteWriter;
}  // namespace ByteIO

namespace Vaskel {

struct SJointSetting {
    static constexpr std::size_t kSize = 652;

    SettingName name{};
    SettingName bodyNameA{};
    SettingName bodyNameB{};
    Vurne::Matrix4x4 frameA;
    Vurne::Matrix4x4 frameB;
    std::int32_t setupFlag = 0;
    float erp = 0.0f;
    float cfm = 0.0f;
    float breakingImpulseThreshold = 0.0f;
    std::int32_t kind = 0;  // 0 ball, 1 six degrees of freedom
    SJointParameters parameters;

    // Reads one record; false (the reader failed) when it is cut short.
    bool read(ByteIO::CByteReader& reader);
    bool write(ByteIO::CByteWriter& writer) const;
};

}  // namespace Vaskel
