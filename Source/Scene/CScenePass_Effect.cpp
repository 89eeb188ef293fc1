/*
 * Runs the enable test, set-up, Apply and draw in that order, relying on the base bindTargets
 * having bound the outputs beforehand.
 */
#include "Scene/CScenePass_Effect.h"

#include "Scene/ScenePassEffects.h"
#include "Vurne/ICustomEffect.h"

namespace Vaskel {

CScenePass_Effect::~CScenePass_Effect()
{
    ScenePassEffects::release(effect);
}

void CScenePass_Effect::render(CScene& scene)
{
    if (enabled && enabled(scene) == 0) return;
    if (!effect) return;
    if (setup) setup(scene, effect);
    effect->Apply();
    effect->Draw();
}

}  // namespace Vaskel
