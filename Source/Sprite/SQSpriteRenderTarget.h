#pragma once
// SQSpriteRenderTarget: the script class "SQSpriteRenderTarget". Other
// script objects are drawn into its render target (their setSurface names
// this object), and the target is drawn like a sprite at its own place.
// Until create succeeds the object stands for its task's screen target, and
// its methods act on that target.
//
// What the target shows each frame follows the capture switch, the copy
// source and the target's paused flag:
//   capture on,  no copy source: drawn live (paused 0);
//   capture on,  copy source:    the source's texture copied in at render (paused 1);
//   capture off:                 nothing drawn or copied; the content is kept (paused 1).
// Switching capture on calls BeginCapture at once; switching it off marks
// clearPending, and the next update calls EndCapture.
//
// Delayed rendering: the task leaves a delayed target out of its pass; the
// object draws its list at its own place in the screen's draw order
// (capture), once per frame.
//
// SQDisplacementMap and SQShadeMask derive from this class: getSprite() is
// the target the frame operations work on (theirs is their effect target),
// while the saved state and the engine object stay with "the engine sprite".
//
// Saved state (after the base block of SQRenderingObject), 32-bit words,
// absolute positions, each field after a check word holding its own position:
//   end position | check | the target's record | check | capture |
//   check | pixel byte count N | N bytes
// N is height x pitch of the texture when capture is off, else 0; a reader
// takes the pixels only when N matches the texture it has now. Reading
// sets the capture switch alone: paused and the texture's capture state
// stay as they are.
#include <string>

#include "Sprite/SQSpriteCommon.h"
#include "squirrel.h"

namespace Vurne {
class ITexture;
}

namespace Vaskel {
class CSpriteRenderTarget;
}

namespace Vaskel::Squirrel {

class SQSpriteRenderTarget : public SQSpriteCommon {
public:
    explicit SQSpriteRenderTarget(const std::string& name);
    ~SQSpriteRenderTarget() override;

    // Defines the script class "SQSpriteRenderTarget" with a constructor that takes the name.
    static void registerClass(HSQUIRRELVM v);
    // The tables of its script methods, as registerClass registers them.
    static std::span<const std::span<const SScriptMethod<SQSpriteRenderTarget>>> scriptMethods();

    // The render target the frame operations work on.
    virtual CSpriteRenderTarget* getSprite();
    CSpriteRenderTarget* getRenderTargetSprite() { return getSprite(); }
    // The wrapped target ("the engine sprite"), or null.
    CSpriteRenderTarget* target() const;

    // A render target of width x height, published as "suf://" + the
    // object's name; 0, or -1 with the screen target wrapped again.
    int create(int width, int height, int ignored);
    void setSurface(const char* renderTargetObjectName);
    void getSizeOfTarget();  // the script method "getSize"
    void play();
    void stop();
    void pause();
    void onResume();
    void setCapture(int on);
    int isPaused() { return captureEnabled == 0 ? 1 : 0; }
    void setCopyTarget(const char* renderTargetObjectName);
    void setCaptureTarget(const char* objectName);
    void setDelayRendering(int delay);
    int isDelayedRendering();
    void clear() { clearOnNextRender = 1; }
    // No custom effect is ever attached: both answer -1.
    int createCustomEffect(const char* effectName, SquirrelObject parameters);
    int setCustomEffectParameter(SquirrelObject parameters);

    // The colour balance with 0 in its fourth result.
    void getColorBalance();

    int serialize(const char* fileObjectName) override;
    int deserialize(const char* fileObjectName) override;

    // Frame operations.
    int update() override;
    int prepareRender() override;
    int render() override;
    bool needsCapture() override;
    int capture() override;

    std::string captureTargetName;
    Vurne::ITexture* copySourceTexture = nullptr;
    int clearOnNextRender = 0;

protected:
    // Has the task render target's list now unless it was rendered in this
    // frame already (or is paused, or being rendered).
    void drawListOnce(CSpriteRenderTarget* renderTarget);
    // The render-target object of the owning task named name, or null.
    SQSpriteRenderTarget* findRenderTargetObject(const char* name) const;
    // Gives back a target this object made: it leaves its task's list first.
    static void releaseOwnTarget(CSpriteRenderTarget*& renderTarget);
    // A target with capture off keeps its picture: it is part of the state.
    bool keepsPicture() const override { return true; }

private:
    void wrapScreenTarget();
    void dropTarget();
    void beginCapture();

    bool m_ownsTarget = false;
};

}  // namespace Vaskel::Squirrel
