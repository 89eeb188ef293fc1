#pragma once
// SQShadeMask: the script class "SQShadeMask". create makes a shade mask (a
// render target of the task, cleared to 0xFFFF0000); script objects paint
// the mask by naming it in their setSurface. At its own place in the draw
// order it shades what was drawn before it in its target through the mask.
//
// The class offers its own fourteen script methods only; the other frame
// operations and the saved state are those of SQSpriteRenderTarget,
// working on the mask. getShadingPower and its timer address the mask's
// own shading tween; the shading settings go to the picture the mask draws.
// Before create, or when the mask could not be made, the methods do
// nothing and report zeros.
#include <string>

#include "Sprite/SQSpriteRenderTarget.h"
#include "squirrel.h"

namespace Vaskel {
class CSpriteShadeMask;
}

namespace Vaskel::Squirrel {

class SQShadeMask : public SQSpriteRenderTarget {
public:
    explicit SQShadeMask(const std::string& name) : SQSpriteRenderTarget(name) {}
    ~SQShadeMask() override;

    // Defines the script class "SQShadeMask" with a constructor that takes the name.
    static void registerClass(HSQUIRRELVM v);

    CSpriteRenderTarget* getSprite() override;
    CSpriteShadeMask* getMask() const { return m_mask; }

    // A new mask with the time scale applied; 0.
    int create();
    void setShadingParameter(int level, float density);
    void setShadingPower(float power, int durationMs, int easing);
    float getShadingPower();
    int getShadingLevel();
    float getShadingDensity();
    float getShadingPowerTimer();
    void setShadingPowerTimer(float ms);
    void setTimeScale(float scale);

    int update() override;
    // Renders the mask's list when it was not rendered in this frame yet,
    // then (unless erased) shades the picture drawn so far.
    int render() override;

    float maskTimeScale = 1.0f;

private:
    CSpriteShadeMask* m_mask = nullptr;
};

}  // namespace Vaskel::Squirrel
