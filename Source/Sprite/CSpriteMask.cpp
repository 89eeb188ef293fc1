#include "Sprite/CSpriteMask.h"

#include "Vurne/IMaskObject.h"

namespace Vaskel {

CSpriteMask::~CSpriteMask()
{
    Vurne::SafeRelease(maskObject);
}

}  // namespace Vaskel
