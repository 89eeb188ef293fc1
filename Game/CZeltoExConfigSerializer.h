#pragma once
// The game layer's record in "system.dat", behind the engine's record:
// "KOVRANDU\0" (9 bytes), LauncherFlag, PhotosensitivityMode (32-bit
// little-endian) -- 17 bytes.
#include <cstdint>

#include "App/CSerializeObject.h"

namespace Game {

class CZeltoExConfigSerializer : public Vaskel::CSerializeObject {
public:
    static constexpr uint32_t kRecordSize = 17;

    // 0, or -1 when a write fell short.
    int save(Vaskel::CFile& file) override;
    // Always 0: a missing or foreign record leaves the fields as they are,
    // and a short one keeps what was read.
    int load(Vaskel::CFile& file) override;

    int32_t launcherFlag = 1;
    int32_t photosensitivityMode = 0;
};

}  // namespace Game
