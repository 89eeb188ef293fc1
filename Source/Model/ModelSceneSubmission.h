#pragma once
// How a model culls itself against a scene and pushes its draw commands.
//
// Culling marks every shown subset's render-state blocks hidden or not for
// the scene's camera and adds its bounds to the scene's two shadows as
// casters; submission writes each shown mesh's transform and bone
// constants, runs its deform draw at once, and pushes up to eight draw
// commands per shown subset, in a fixed order. Meshes that were never
// finalized (no draw state or constants) are left out of both, and so is
// everything when the scene has no camera.
namespace Vaskel {

class CModelBase;
class CScene;

// 0 always: the per-subset flags carry the result.
int cullModel(CModelBase& model, CScene& scene);
int submitModel(CModelBase& model, CScene& scene);

}  // namespace Vaskel
