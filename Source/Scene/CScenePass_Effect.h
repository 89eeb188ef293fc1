#pragma once
// CScenePass_Effect: one full-screen effect drawn into the pass's targets,
// under an optional enable test, after an optional per-frame set-up. The
// scene adds such a pass only when its effect loaded.
#include <functional>

#include "Scene/CScenePass.h"

namespace Vurne {
class ICustomEffect;
}

namespace Vaskel {

class CScenePass_Effect : public CScene::CPass {
public:
    ~CScenePass_Effect() override;

    void render(CScene& scene) override;

    Vurne::ICustomEffect* effect = nullptr;  // one reference; null when the load failed
    std::function<int(CScene&)> enabled;     // empty: always
    std::function<void(CScene&, Vurne::ICustomEffect*)> setup;
};

}  // namespace Vaskel
