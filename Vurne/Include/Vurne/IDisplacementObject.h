#pragma once
// IDisplacementObject: a displacement map, a render texture that sprites read
// with SetDisplacementMap. A texel offsets the sample point by
// ((R - 128) / 128, (G - 128) / 128) x 16 pixels x A / 255; the clear colour
// 0xFF808080 gives no offset.
#include <cstdint>

#include "Vurne/IInterface.h"

namespace Vurne {

class ITexture;

class IDisplacementObject : public IInterface {
public:
    virtual ITexture* GetTexture() = 0;               // no reference added
    virtual void SetSize(const int32_t size[2]) = 0;  // resized in place: the same texture object
};

}  // namespace Vurne
