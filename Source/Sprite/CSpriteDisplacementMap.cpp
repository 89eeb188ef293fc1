#include "Sprite/CSpriteDisplacementMap.h"

#include "Vurne/IDisplacementObject.h"

namespace Vaskel {

CSpriteDisplacementMap::~CSpriteDisplacementMap()
{
    Vurne::SafeRelease(effectObject);
}

}  // namespace Vaskel
