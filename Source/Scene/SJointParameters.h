#pragma once
// The limits and springs last given to a joint: ten triples, x then y then
// z. The same 120-byte layout serves in memory and in the physics-setting
// file, where it closes each joint record.
#include <array>
#include <cstdint>

namespace ByteIO {
class CByteReader;
class CByteWriter;
}  // namespace ByteIO

namespace Vaskel {

struct SJointParameters {
    static constexpr std::size_t kSize = 120;

    std::array<float, 3> angularLowerLimit{};
    std::array<float, 3> angularUpperLimit{};
    std::array<std::int32_t, 3> angularSpringEnabled{};
    std::array<float, 3> angularSpringStiffness{};
    std::array<float, 3> angularSpringDamping{};
    std::array<float, 3> linearLowerLimit{};
    std::array<float, 3> linearUpperLimit{};
    std::array<std::int32_t, 3> linearSpringEnabled{};
    std::array<float, 3> linearSpringStiffness{};
    std::array<float, 3> linearSpringDamping{};

    // Reads the 120 bytes; false (the reader failed) when they are not there.
    bool read(ByteIO::CByteReader& reader);
    bool write(ByteIO::CByteWriter& writer) const;
};

}  // namespace Vaskel
