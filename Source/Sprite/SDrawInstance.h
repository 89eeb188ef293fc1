#pragma once
// SDrawInstance: one drawn quad as the sprite and text objects hand it to the
// middleware and keep it in their afterimage history: the four corners (clip
// space, top-left, top-right, bottom-left, bottom-right), the four packed
// corner colours and the four texture coordinates. 112 bytes without
// padding, so two instances compare and save as plain bytes.
#include <cstdint>

#include "Vurne/Vector2D.h"
#include "Vurne/Vector4D.h"

namespace Vaskel {

struct SDrawInstance {
    Vurne::Vector4D rows[4];
    uint32_t colours[4] = {0, 0, 0, 0};
    Vurne::Vector2D uvs[4];
};

static_assert(sizeof(SDrawInstance) == 112, "an instance is saved and compared as 112 bytes");

}  // namespace Vaskel
