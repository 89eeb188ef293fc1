#pragma once
// CScenePass_SSSSS: screen-space subsurface scattering, a separable blur of
// the scene colour target with a 25-tap kernel (the centre tap first):
// horizontally into a pass-local work target, then vertically back into the
// colour target. Before each render it refreshes both effects' camera
// constants; it binds no targets or depth of its own there. Without both
// effects the pass does nothing, constants included.
#include <array>
#include <functional>

#include "Scene/CScenePass.h"
#include "Vurne/Vector4D.h"

namespace Vurne {
class ICustomEffect;
}

namespace Vaskel {

class CScenePass_SSSSS : public CScene::CPass {
public:
    static constexpr int kTaps = 25;

    ~CScenePass_SSSSS() override;

    // x and y are not used. 0, or -1 when an effect fails to load.
    int create(int x, int y, int width, int height, Vurne::ITexture* gBuffer0, Vurne::ITexture* gBuffer2,
               Vurne::ITexture* gBuffer5, Vurne::ITexture* colour);
    void render(CScene& scene) override;
    void bindTargets(CScene& scene) override;

    // Taps (weight r, g, b, offset); the weights sum to 6, unnormalised.
    static std::array<Vurne::Vector4D, kTaps> kernel();

    Vurne::ICustomEffect* firstEffect = nullptr;  // one reference each
    Vurne::ICustomEffect* secondEffect = nullptr;
    Vurne::ITexture* workTarget = nullptr;
    std::function<int(CScene&)> enabled;  // empty: always
};

}  // namespace Vaskel
