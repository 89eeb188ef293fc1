/*
 * Stores texture scroll settings in a plain list, searched linearly by kind, mesh and material.
 */
#include "Model/CModelTextureAnimationManager.h"

#include <algorithm>

namespace Vaskel {

void CModelTextureAnimationManager::setAnimation(const std::string& meshName, const std::string& materialName,
                                                 const Vurne::Vector2D& speed, int kind)
{
    const STextureAnimation entry{kind, meshName, materialName, 0.0f, 0.0f, speed.x, speed.y};
    const auto found = std::find_if(animations.begin(), animations.end(), [&](const STextureAnimation& a) {
        return a.kind == kind && a.meshName == meshName && a.materialName == materialName;
    });
    if (found != animations.end()) {
        *found = entry;
        // Without this return the same key would be appended again, and the search, which stops at
        // the first match, would never reach the second entry.
        return;
    }
    if (speed.x != 0.0f || speed.y != 0.0f) animations.push_back(entry);
}

}  // namespace Vaskel
