#pragma once
// CModelTextureAnimationManager: a model's texture scroll settings, one per
// kind, mesh and material. They are kept as settings only: nothing advances
// the offsets or applies them to a texture yet. The model copies its time
// scale here.
#include <string>
#include <vector>

#include "App/CObject.h"
#include "Model/STextureAnimation.h"
#include "Vurne/Vector2D.h"

namespace Vaskel {

class CModel;

class CModelTextureAnimationManager : public CObject {
public:
    explicit CModelTextureAnimationManager(CModel* owner) : CObject(""), owner(owner) {}

    // Replaces the entry of the same kind, mesh and material (offsets back
    // to 0; also with a zero speed); without one, appends a new entry unless
    // the speed is zero.
    void setAnimation(const std::string& meshName, const std::string& materialName,
                      const Vurne::Vector2D& speed, int kind);
    void setTimeScale(float scale) { timeScale = scale; }

    CModel* owner;  // not held
    float timeScale = 1.0f;
    std::vector<STextureAnimation> animations;
};

}  // namespace Vaskel
