#pragma once
// CSpriteMask: a sprite whose quads draw coverage instead of colour: other
// sprites attach it with CSprite::setMask and are drawn only where it covers.
// Everything a sprite does to its picture applies to the mask, since the
// device's mask object is a sprite object: it is held as the sprite object
// (textured mask) or as the colour object (untextured mask), so the whole
// sprite machinery drives it.
//
// The mask is redrawn into its coverage surface in the first frame and
// whenever it changed, even while it is invisible, so that it stays current
// for the sprites that use it. A mask is never hit and never sorted by a
// camera.
//
// References: one on the mask object, one more through the sprite-object or
// colour-object slot.
#include "Sprite/CSprite.h"

namespace Vurne {
class IMaskObject;
}

namespace Vaskel {

class CSpriteMask : public CSprite {
public:
    // A mask over the rectangle of texture (null: an untextured mask of the
    // rectangle's size); blend mode 0.
    CSpriteMask(Vurne::ITexture* texture, const int sourceRect[4]);
    // A mask showing the movie's frames.
    CSpriteMask(Vurne::IMovie* movie, const Vurne::Vector2D& position);
    ~CSpriteMask() override;

    // (Re)makes the mask object; 0, or -1 when the device gives none.
    int create() override;
    bool isCreated() override { return maskObject != nullptr; }
    // Sizes the coverage surface for the target (its texture, else the
    // screen), then stores the target.
    void setRenderTarget(IRenderTarget* target) override;
    int prepareRender() override;
    int render() override;
    bool isAttachedTo(Vurne::ICamera*) override { return false; }
    void buildHitMask() override {}
    bool isOver() override { return false; }
    int setPixelHit(int) override { return pixelHit; }

    Vurne::IMaskObject* getMaskObject() const { return maskObject; }

    Vurne::IMaskObject* maskObject = nullptr;
    int redraw = 1;

private:
    void releaseMaskObjects();
};

}  // namespace Vaskel
