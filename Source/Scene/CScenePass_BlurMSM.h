#pragma once
// CScenePass_BlurMSM: blurs the self-shadow map with a separable 16-tap
// Gaussian: the first effect reads the map into a pass-local work target
// horizontally, the second reads the work target back into the map
// vertically. Its constants keep the size given to create. Without both
// effects (a missing shader file) the pass stays in the table and does
// nothing.
#include <array>
#include <functional>

#include "Scene/CScenePass.h"

namespace Vurne {
class ICustomEffect;
}

namespace Vaskel {

class CScenePass_BlurMSM : public CScene::CPass {
public:
    static constexpr int kTaps = 8;

    ~CScenePass_BlurMSM() override;

    // x and y are not used. 0, or -1 when an effect fails to load (what was
    // made before stays with the pass).
    int create(int x, int y, int width, int height, Vurne::ITexture* source);
    void render(CScene& scene) override;
    void bindTargets(CScene&) override {}

    // Each weight is counted twice (both sides of the centre): they sum to 1.
    static std::array<float, kTaps> weights();

    Vurne::ICustomEffect* firstEffect = nullptr;  // one reference each
    Vurne::ICustomEffect* secondEffect = nullptr;
    Vurne::ITexture* workTarget = nullptr;
    std::function<int(CScene&)> enabled;  // empty: always
};

}  // namespace Vaskel
