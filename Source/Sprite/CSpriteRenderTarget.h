#pragma once
// A sprite whose texture objects draw into. (Its scene, the render pass
// and the registration with its task come with the sprite subsystem; the
// object model needs only the counted object and its texture.)
#include "Sprite/CSprite.h"

namespace Vaskel {

class CSpriteRenderTarget : public CSprite {
public:
    CSpriteRenderTarget() = default;
};

}  // namespace Vaskel
