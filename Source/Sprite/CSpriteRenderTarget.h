#pragma once
// CSpriteRenderTarget: a surface into which a group of a task's objects is
// drawn before the result is shown as a sprite. Its texture is a render
// texture; its scene (a CScene, made by the engine's top) holds the 3D
// objects drawn into it. Every task also
// owns one texture-less target that stands for the screen: it binds the
// device's back buffer, its rectangle is the screen and it draws nothing
// itself.
//
// Each frame the task brackets a target's draw list with beginRender and
// endRender. beginRender refuses (-1) a paused target or one that is
// already being rendered; endRender then does nothing, so a refused begin
// never restores a stale target in the middle of the outer rendering.
//
// Task lists: a target lists itself with the task on top of the stack when
// it is built. The screen target hands the list its creation reference (the
// task's begin makes it). A textured target gives the list a reference of
// its own and returns the creation reference to its maker; a maker that
// lets go of the target before its task ends takes it off the list with
// CSpriteRenderTarget::leaveTask, which gives back the list's reference.
//
// A target on a named texture registers that name as a surface for its whole
// life ("suf://" + name, made by createRenderTargetSprite); the destructor
// unregisters it, which tells every sprite that shows it.
#include <cstdint>
#include <memory>

#include "App/IRenderScene.h"
#include "App/IRenderTarget.h"
#include "Sprite/CSprite.h"

namespace Vurne {
class ICustomEffect;
}

namespace Vaskel {

class CScene;

class CSpriteRenderTarget : public CSprite, public IRenderTarget {
public:
    // The screen target of a task.
    CSpriteRenderTarget();
    // A target drawing into texture (one reference): a new render texture,
    // transparent as the device makes it.
    explicit CSpriteRenderTarget(Vurne::ITexture* texture);
    ~CSpriteRenderTarget() override;

    // Makes the texture (the back buffer for the screen target) current and
    // clears it; -1 when paused or busy, else the device's result.
    int beginRender() override;
    // Restores the target that was current at the matching beginRender;
    // -1 and nothing done without one.
    int endRender() override;
    // Renders the scene's queued 3D commands into the texture; -1 when paused.
    int renderScene() override;
    // Clears the texture to the clear colour and shows the result.
    void clear();

    // Takes this target off its task's render-target list and gives back the
    // list's reference; for makers that drop a textured target early.
    void leaveTask();

    int update() override;
    int render() override;
    int prepareRender() override;
    void buildHitMask() override {}
    // The source rectangle; the screen for a target without a texture.
    void getRect(int rect[4]) override;
    Vurne::Vector2D getSize() override;

    // The target of a task's render pass or of an object: the one
    // implementation of IRenderTarget.
    static CSpriteRenderTarget* of(IRenderTarget* target)
    {
        return static_cast<CSpriteRenderTarget*>(target);
    }

    int addRef() override { return CSprite::addRef(); }
    int release() override { return CSprite::release(); }
    Vurne::ITexture* getTexture() override { return CSprite::getTexture(); }
    IRenderScene* getRenderScene() override { return m_scene.get(); }
    // The scene, for the 3D objects; null when none was made.
    CScene* getScene() { return m_scene ? m_scene->asScene() : nullptr; }
    bool isBusy() const override { return busy != 0; }
    bool isPaused() const override { return paused != 0; }
    bool isDelayed() const override { return delayed != 0; }
    bool isSceneRendered() const override { return sceneRendered != 0; }

    Vurne::ITexture* savedTarget = nullptr;  // not counted: current only while busy
    int busy = 0;
    uint32_t clearColour = 0;  // red in the low byte
    int sceneRendered = 0;
    int delayed = 0;
    int targetChanged = 0;
    int paused = 0;
    int renderedCount = 0;
    Vurne::ICustomEffect* customEffect = nullptr;

protected:
    // A target whose texture belongs to an effect object of a subclass
    // (getTexture): built without a texture and screen-sized, like the
    // screen target, but listed with its task like a textured target.
    struct SEffectTarget {};
    explicit CSpriteRenderTarget(SEffectTarget);

private:
    void joinTask(bool listHoldsOwnReference);
    std::unique_ptr<IRenderScene> m_scene;
    bool m_listed = false;
    bool m_listHoldsOwnReference = false;
};

}  // namespace Vaskel
