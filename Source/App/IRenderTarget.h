#pragma once
// IRenderTarget: a surface into which a group of a task's objects is drawn,
// as the task and its render pass see it. Sprite's CSpriteRenderTarget is the
// one implementation (see there for the references and the bracketing of a
// frame); the engine's top makes each task's screen target
// (CAppSubsystems::makeScreenRenderTarget). Counted like the engine's objects.
namespace Vurne {
class ITexture;
}

namespace Vaskel {

class IRenderScene;

class IRenderTarget {
public:
    virtual int addRef() = 0;
    virtual int release() = 0;

    // The texture drawn into, no reference added; null for the screen target.
    virtual Vurne::ITexture* getTexture() = 0;
    // Once a frame with the task's input, and before it builds its draw lists.
    virtual int update() = 0;
    virtual int prepareRender() = 0;
    // Bracket the drawing of the target's list: -1 from beginRender when
    // paused or busy.
    virtual int beginRender() = 0;
    virtual int endRender() = 0;
    // Renders the scene's queued 3D commands into the texture; -1 when paused.
    virtual int renderScene() = 0;
    // The 3D scene drawn into the target; null when none was made.
    virtual IRenderScene* getRenderScene() = 0;

    virtual bool isBusy() const = 0;
    virtual bool isPaused() const = 0;
    // Drawn by the object that shows it instead of by the task's render pass.
    virtual bool isDelayed() const = 0;
    // The scene was rendered since the last prepareRender.
    virtual bool isSceneRendered() const = 0;

protected:
    ~IRenderTarget() = default;
};

}  // namespace Vaskel
