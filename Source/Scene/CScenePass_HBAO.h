#pragma once
// CScenePass_HBAO: screen-space ambient occlusion multiplied into the light
// target. One effect builds the occlusion buffer from G-buffer targets 1
// and 2, two more blur it horizontally then vertically, the last step
// multiplying into the light target. Before each render it binds its depth
// buffer and refreshes the first effect's constants from the viewport and
// the scene camera: the projection turned into one that gives linear depth
// (perspective cameras only), its inverse, and the map from texture
// coordinates and linear depth back to clip space. Without all three
// effects the pass does nothing, constants included.
#include <functional>

#include "Scene/CScenePass.h"

namespace Vurne {
class ICustomEffect;
struct Matrix4x4;
}  // namespace Vurne

namespace Vaskel {

class CScenePass_HBAO : public CScene::CPass {
public:
    ~CScenePass_HBAO() override;

    // x and y are not used. 0, or -1 when an effect fails to load.
    int create(int x, int y, int width, int height, Vurne::ITexture* normals, Vurne::ITexture* depths);
    void render(CScene& scene) override;
    void bindTargets(CScene& scene) override;

    Vurne::ICustomEffect* aoEffect = nullptr;  // one reference each
    Vurne::ICustomEffect* blurXEffect = nullptr;
    Vurne::ICustomEffect* blurYEffect = nullptr;
    Vurne::ITexture* aoBuffer = nullptr;
    Vurne::ITexture* blurBuffer = nullptr;
    std::function<int(CScene&)> enabled;  // empty: always

private:
    bool hasEffects() const { return aoEffect && blurXEffect && blurYEffect; }
    void writeFrameConstants(CScene& scene);
};

}  // namespace Vaskel
