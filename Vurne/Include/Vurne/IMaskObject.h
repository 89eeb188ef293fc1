#pragma once
// IMaskObject: a sprite object that draws into its own coverage surface of
// the target size instead of the bound target. A draw object with
// SetMask(mask) multiplies its source alpha per pixel by that coverage
// (alpha, times the grey level of RGB unless diffuse-only is set), or by
// 1 - coverage with inverse alpha.
#include <cstdint>

#include "Vurne/ISpriteObject.h"

namespace Vurne {

class IMaskObject : public ISpriteObject {
public:
    virtual void SetTargetSize(const int32_t size[2]) = 0;
    virtual void SetDiffuseOnly(int diffuseOnly) = 0;
    virtual void SetInverseAlpha(int inverse) = 0;
};

}  // namespace Vurne
