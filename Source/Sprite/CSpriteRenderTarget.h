#pragma once
// CSpriteRenderTarget: a sprite over its own render texture of the screen
// size, into which a task's objects draw; its CScene holds the 3D objects
// of the target. It lists itself with its owner task when built (handing
// the list its first reference) and leaves the owner's lists when
// destroyed.
#include <cstdint>

#include "Scene/CScene.h"
#include "Sprite/CSprite.h"

namespace Vaskel {

class CSpriteRenderTarget : public CSprite {
public:
    CSpriteRenderTarget();
    ~CSpriteRenderTarget() override;

    // Binds the texture (saving the device's target) and clears it;
    // negative and no effect when frozen or already rendering.
    int beginRender();
    // Counts the frame and restores the saved render target.
    void endRender();
    // Renders the scene's queued draw commands and marks the scene rendered.
    void renderScene();

    int prepareRender() override;
    int update() override;

    CScene* getScene() { return &m_scene; }
    bool isDelayedRendering() const { return m_delayedRendering; }
    bool isFrozen() const { return m_frozen; }
    bool isSceneRendered() const { return m_sceneRendered; }
    void setDelayedRendering(bool delayed) { m_delayedRendering = delayed; }
    void setFrozen(bool frozen) { m_frozen = frozen; }
    uint32_t getFrameCount() const { return m_frameCount; }

    // Set while the target's size changed: its sprites rebuild their quads.
    int targetChanged = 0;

private:
    CScene m_scene;
    Vurne::ITexture* m_savedTarget = nullptr;  // not counted: bound only during rendering
    uint32_t m_clearColour = 0;
    uint32_t m_frameCount = 0;
    bool m_rendering = false;
    bool m_delayedRendering = false;
    bool m_frozen = false;
    bool m_sceneRendered = false;
};

}  // namespace Vaskel
