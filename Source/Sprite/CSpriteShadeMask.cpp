/*
 * Shades the picture already drawn by passing a copy of it through the device's shade-mask effect.
 * create makes the effect and an inner sprite as a pair, and the other methods treat a null
 * pointer as nothing to do. Drawing into the mask uses the inherited beginRender and endRender,
 * which reach the effect's texture through the overridden getTexture; render then works on the
 * inner sprite instead of that texture.
 */
#include "Sprite/CSpriteShadeMask.h"

#include "App/CApp.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/IShadeMaskObject.h"
#include "Vurne/ISpriteObject.h"
#include "Vurne/ITexture.h"

namespace Vaskel {

namespace {

constexpr int kRenderTextureFormat = 2;

}  // namespace

CSpriteShadeMask::CSpriteShadeMask() : CSpriteRenderTarget(SEffectTarget{})
{
    clearColour = kClearColour;
}

CSpriteShadeMask::~CSpriteShadeMask()
{
    releaseEffect();
}

void CSpriteShadeMask::releaseEffect()
{
    Vurne::SafeRelease(effect);
    if (innerSprite) {
        innerSprite->release();
        innerSprite = nullptr;
    }
}

int CSpriteShadeMask::create()
{
    // Lets create run again: the old pair is dropped first, so a failure further down leaves both
    // pointers null.
    releaseEffect();
    CApp* app = CApp::instance;
    Vurne::IRenderDevice* device = app ? app->renderDevice : nullptr;
    if (!device) return -1;
    effect = device->CreateShadeMaskObject();
    if (!effect) return -1;
    const int32_t* size = effect->GetTexture()->GetSize();
    const int rect[4] = {0, 0, size[0], size[1]};
    for (int i = 0; i < 4; ++i) sourceRect[i] = rect[i];
    if (Vurne::ITexture* copy =
            device->CreateRenderTexture(size[0], size[1], kRenderTextureFormat, 0, 0, 0)) {
        innerSprite = new CSprite(copy, rect);
        innerSprite->create();
        if (innerSprite->spriteObject) innerSprite->spriteObject->SetShadeMask(effect);
        // Drops the reference this method got from the device, now that the sprite has been built
        // on the texture.
        copy->Release();
    }
    if (innerSprite) return 0;
    Vurne::SafeRelease(effect);
    return -1;
}

Vurne::ITexture* CSpriteShadeMask::getTexture()
{
    return effect ? effect->GetTexture() : nullptr;
}

int CSpriteShadeMask::update()
{
    if (innerSprite) innerSprite->update();
    return CSpriteRenderTarget::update();
}

int CSpriteShadeMask::prepareRender()
{
    if (innerSprite) innerSprite->prepareRender();
    return CSpriteRenderTarget::prepareRender();
}

int CSpriteShadeMask::render()
{
    CApp* app = CApp::instance;
    if (!innerSprite || !app || !app->renderDevice) return 0;
    Vurne::IRenderDevice* device = app->renderDevice;
    // The copy has to precede the inner sprite's drawing, which goes to the same bound target and
    // would otherwise show an older picture.
    device->CopyRenderTarget(device->GetRenderTarget(0), innerSprite->getTexture(), 0);
    innerSprite->render();
    return 0;
}

void CSpriteShadeMask::setShadingParameter(int level, float density)
{
    if (innerSprite) innerSprite->setShadingParameter(level, density);
}

// The inner sprite's tweens run at the mask's speed.
void CSpriteShadeMask::setShadingPower(float power, unsigned durationMs, int easing)
{
    if (!innerSprite) return;
    innerSprite->setTimeScale(timeScale);
    // For example, 1.5 becomes 1 and -0.2 becomes 0.
    const float clamped = power < 0.0f ? 0.0f : (power < 1.0f ? power : 1.0f);  // NaN gives 1
    innerSprite->setShadingPower(clamped, durationMs, easing);
}

int CSpriteShadeMask::getShadingLevel()
{
    return innerSprite ? innerSprite->getShadingLevel() : 0;
}

float CSpriteShadeMask::getShadingDensity()
{
    return innerSprite ? innerSprite->getShadingDensity() : 0.0f;
}

}  // namespace Vaskel
