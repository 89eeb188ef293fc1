#pragma once
// CSpriteDisplacementMap: a sprite that owns the device's displacement
// effect (one reference); other sprites use it through setDisplacementMap,
// which hands its effect object to their sprite object.
#include "Sprite/CSprite.h"

namespace Vurne {
class IDisplacementObject;
}

namespace Vaskel {

class CSpriteDisplacementMap : public CSprite {
public:
    CSpriteDisplacementMap() = default;
    ~CSpriteDisplacementMap() override;

    // The effect object, or null; no reference added.
    virtual Vurne::IDisplacementObject* getEffectObject() { return effectObject; }

    Vurne::IDisplacementObject* effectObject = nullptr;
};

}  // namespace Vaskel
