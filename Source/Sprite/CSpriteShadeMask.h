#pragma once
// CSpriteShadeMask: a render target whose texture is the mask of the
// device's shade-mask effect (one reference). Objects drawn into it paint
// the mask, which is cleared to 0xFFFF0000 before each rendering. When the
// mask is drawn it copies the picture of the target it is drawn into into
// an inner sprite and draws that sprite back through the effect, so the
// shading covers what was drawn before it and nothing drawn after.
//
// The shading settings go to the inner sprite (power clamped to 0..1); the
// mask's update advances the inner sprite, so a timed power animates. The
// mask's own shading tween (getShadingPower) is never started by them.
// Without an effect (before create, or when the device made none) the mask
// has no texture and draws nothing.
#include "Sprite/CSpriteRenderTarget.h"

namespace Vurne {
class IShadeMaskObject;
class ITexture;
}  // namespace Vurne

namespace Vaskel {

class CSpriteShadeMask : public CSpriteRenderTarget {
public:
    static constexpr uint32_t kClearColour = 0xFFFF0000u;

    CSpriteShadeMask();
    ~CSpriteShadeMask() override;

    // Makes the effect and the inner sprite on a render texture of the
    // mask's size; 0, or -1 (and neither) when one cannot be made.
    int create() override;
    // The effect object, or null; no reference added.
    Vurne::IShadeMaskObject* getEffectObject() { return effect; }

    // The effect's texture, or null.
    Vurne::ITexture* getTexture() override;
    int update() override;
    int prepareRender() override;
    // Copies the bound target into the inner sprite and draws it back.
    int render() override;

    void setShadingParameter(int level, float density) override;
    void setShadingPower(float power, unsigned durationMs, int easing) override;
    int getShadingLevel() override;
    float getShadingDensity() override;

    Vurne::IShadeMaskObject* effect = nullptr;
    CSprite* innerSprite = nullptr;

private:
    void releaseEffect();
};

}  // namespace Vaskel
