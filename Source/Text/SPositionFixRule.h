#pragma once
// SPositionFixRule: a kerning-like adjustment between two neighbouring body
// glyphs on one line: the right edge of the first is stretched by dx pixels.
// 12 bytes, as it is saved.
#include <cstdint>

namespace Vaskel {

struct SPositionFixRule {
    int32_t first = 0;
    int32_t second = 0;
    float dx = 0.0f;
};

static_assert(sizeof(SPositionFixRule) == 12, "a rule is saved as 12 bytes");

}  // namespace Vaskel
