#pragma once
// CSpriteMask: a sprite whose quads draw coverage instead of colour: other
// sprites attach it with CSprite::setMask and are drawn only where it covers.
// It owns the device's mask object (one reference).
#include "Sprite/CSprite.h"

namespace Vurne {
class IMaskObject;
}

namespace Vaskel {

class CSpriteMask : public CSprite {
public:
    CSpriteMask() = default;
    ~CSpriteMask() override;

    Vurne::IMaskObject* getMaskObject() const { return maskObject; }

    Vurne::IMaskObject* maskObject = nullptr;
};

}  // namespace Vaskel
