#pragma once
// SSkinInfluence: the skin record of one vertex as the mesh buffer takes it,
// 20 bytes: four weights, then four bone indices. Index 255 marks a free slot.
#include <array>
#include <cstdint>

namespace Vaskel {

struct SSkinInfluence {
    static constexpr uint8_t kFreeSlot = 255;

    std::array<float, 4> weights{1.0f, 0.0f, 0.0f, 0.0f};
    std::array<uint8_t, 4> bones{kFreeSlot, kFreeSlot, kFreeSlot, kFreeSlot};
};

static_assert(sizeof(SSkinInfluence) == 20, "the mesh buffer reads 20-byte skin records");

}  // namespace Vaskel
