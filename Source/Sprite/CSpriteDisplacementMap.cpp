/*
 * Owns a displacement effect made by the render device and an inner sprite built on that effect's
 * texture. createEffect makes the pair, and until it succeeds getTexture returns null.
 * prepareRender readies the inner sprite before the base target, and setRenderTarget resizes the
 * effect when the target's size differs from its own.
 */
#include "Sprite/CSpriteDisplacementMap.h"

#include "App/CApp.h"
#include "Vurne/IDisplacementObject.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"
#include "Vurne/Vector2D.h"

namespace Vaskel {

CSpriteDisplacementMap::CSpriteDisplacementMap() : CSpriteRenderTarget(SEffectTarget{})
{
    clearColour = kClearColour;
}

CSpriteDisplacementMap::~CSpriteDisplacementMap()
{
    releaseEffect();
}

void CSpriteDisplacementMap::releaseEffect()
{
    Vurne::SafeRelease(effect);
    if (innerSprite) {
        innerSprite->release();
        innerSprite = nullptr;
    }
}

int CSpriteDisplacementMap::createEffect(const Vurne::Vector2D& size)
{
    // Runs before the checks below, so a call that fails also leaves the map without its earlier
    // effect and inner sprite.
    releaseEffect();
    CApp* app = CApp::instance;
    if (!app || !app->renderDevice) return -1;
    effect = app->renderDevice->CreateDisplacementObject(&size);
    if (!effect) return -1;
    Vurne::ITexture* effectTexture = effect->GetTexture();
    const int32_t* textureSize = effectTexture->GetSize();
    const int rect[4] = {0, 0, textureSize[0], textureSize[1]};
    for (int i = 0; i < 4; ++i) sourceRect[i] = rect[i];
    innerSprite = new CSprite(effectTexture, rect);
    innerSprite->create();
    innerSprite->setFade(kInnerOpacity, 0, 0);
    innerSprite->dirty = 1;
    return 0;
}

Vurne::ITexture* CSpriteDisplacementMap::getTexture()
{
    return effect ? effect->GetTexture() : nullptr;
}

int CSpriteDisplacementMap::prepareRender()
{
    if (innerSprite) innerSprite->prepareRender();
    return CSpriteRenderTarget::prepareRender();
}

int CSpriteDisplacementMap::render()
{
    if (innerSprite) innerSprite->render();
    return 0;
}

void CSpriteDisplacementMap::setRenderTarget(IRenderTarget* target)
{
    if (effect) {
        const CApp* app = CApp::instance;
        int32_t size[2] = {app ? app->screenWidth : 0, app ? app->screenHeight : 0};
        if (Vurne::ITexture* targetTexture = target ? target->getTexture() : nullptr) {
            size[0] = targetTexture->GetSize()[0];
            size[1] = targetTexture->GetSize()[1];
        }
        const int32_t* own = effect->GetTexture()->GetSize();
        // Equal sizes skip the resize. Otherwise targetChanged makes the sprites drawn into this
        // map rebuild their instances in CSprite::prepareRender, because their projection depends
        // on the target's size.
        if (size[0] != own[0] || size[1] != own[1]) {
            sourceRect[2] = size[0];
            sourceRect[3] = size[1];
            effect->SetSize(size);
            targetChanged = 1;
        }
    }
    CSpriteRenderTarget::setRenderTarget(target);
}

}  // namespace Vaskel
