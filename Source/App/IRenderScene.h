#pragma once
// IRenderScene: the 3D scene of a render target, as the target and the
// task's render pass drive it. Scene's CScene is the one implementation; the
// engine's top makes one for every render target
// (CAppSubsystems::makeRenderScene).
namespace Vurne {
class ITexture;
}

namespace Vaskel {

class CScene;

class IRenderScene {
public:
    virtual ~IRenderScene() = default;

    // The scene itself, handed to the objects that draw into it
    // (CRenderingTaskObject::cull and submitToScene).
    virtual CScene* asScene() = 0;
    // Stores the view rectangle and puts the camera back to its starting view.
    virtual void setViewport(int x, int y, int width, int height) = 0;
    // Builds the targets, the passes and the constants.
    virtual void initialize() = 0;
    // Frees what initialize made.
    virtual void releaseResources() = 0;
    // Runs the passes over the queued commands into output (null: the back buffer).
    virtual void render(Vurne::ITexture* output) = 0;
    // Fits both shadows to the scene camera, once the casters are known.
    virtual void fitShadowsToView() = 0;
};

}  // namespace Vaskel
