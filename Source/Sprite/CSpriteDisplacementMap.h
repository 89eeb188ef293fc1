#pragma once
// CSpriteDisplacementMap: a render target whose texture belongs to the
// device's displacement effect (one reference). Objects drawn into it paint
// the offsets; other sprites read them through setDisplacementMap, which
// hands the effect object to their sprite object. The map is cleared to
// neutral grey (no offset) before each rendering and takes the size of the
// target it is drawn into.
//
// An inner sprite shows the effect's texture at opacity 0.75; the map's own
// render draws only that sprite. Without an effect (before createEffect, or
// when the device made none) the map has no texture and draws nothing.
#include "Sprite/CSpriteRenderTarget.h"

namespace Vurne {
class IDisplacementObject;
class ITexture;
struct Vector2D;
}  // namespace Vurne

namespace Vaskel {

class CSpriteDisplacementMap : public CSpriteRenderTarget {
public:
    static constexpr uint32_t kClearColour = 0xFF808080u;  // no offset
    static constexpr float kInnerOpacity = 0.75f;

    CSpriteDisplacementMap();
    ~CSpriteDisplacementMap() override;

    // Makes the effect of size (width, height) and the inner sprite on its
    // texture; 0, or -1 when the device makes no effect.
    virtual int createEffect(const Vurne::Vector2D& size);
    // The effect object, or null; no reference added.
    virtual Vurne::IDisplacementObject* getEffectObject() { return effect; }

    // The effect's texture, or null.
    Vurne::ITexture* getTexture() override;
    int prepareRender() override;
    int render() override;
    // Follows the size of target's texture (the screen's without one), then
    // stores target.
    void setRenderTarget(IRenderTarget* target) override;

    Vurne::IDisplacementObject* effect = nullptr;
    CSprite* innerSprite = nullptr;

private:
    void releaseEffect();
};

}  // namespace Vaskel
