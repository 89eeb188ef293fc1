#pragma once
// CPass_ClearTarget: the first pass of a frame. It clears its depth buffers
// first, then its colour targets, each to its own colour; it binds nothing.
// Both lists hold one reference per entry and never hold null.
#include <utility>
#include <vector>

#include "Scene/CScenePass.h"
#include "Vurne/ColorF.h"

namespace Vaskel {

class CPass_ClearTarget : public CScene::CPass {
public:
    ~CPass_ClearTarget() override;

    // Null is not added.
    void addColorClear(Vurne::ITexture* target, const Vurne::ColorF& colour);
    void addDepthClear(Vurne::IDepthBuffer* depth);

    void render(CScene& scene) override;
    void bindTargets(CScene&) override {}

    std::vector<std::pair<Vurne::ITexture*, Vurne::ColorF>> colorClears;
    std::vector<Vurne::IDepthBuffer*> depthClears;
};

}  // namespace Vaskel
