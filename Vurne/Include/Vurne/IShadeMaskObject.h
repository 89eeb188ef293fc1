#pragma once
// IShadeMaskObject: the screen-sized mask that weights a sprite's shading
// per pixel. Scripts paint it; the engine clears it to 0xFFFF0000.
#include "Vurne/IInterface.h"

namespace Vurne {

class ITexture;

class IShadeMaskObject : public IInterface {
public:
    virtual ITexture* GetTexture() = 0;  // no reference added
};

}  // namespace Vurne
