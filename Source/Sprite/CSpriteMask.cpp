/*
 * Keeps one device mask object and lets the inherited sprite code drive it as its own sprite or
 * colour object. create() makes that object, and until it succeeds render() draws nothing and
 * setRenderTarget() passes on no size. Each frame prepareRender() turns a changed transition into
 * a redraw request, and render() spends that request on one draw.
 */
#include "Sprite/CSpriteMask.h"

#include "App/CApp.h"
#include "Sprite/CSpriteRenderTarget.h"
#include "Vurne/IMaskObject.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"

namespace Vaskel {

namespace {

// The device's kind for a mask object.
constexpr int kMaskKind = 6;

}  // namespace

CSpriteMask::CSpriteMask(Vurne::ITexture* shownTexture, const int rect[4]) : CSprite(shownTexture, rect)
{
    blendMode = 0;
}

CSpriteMask::CSpriteMask(Vurne::IMovie* source, const Vurne::Vector2D& at) : CSprite(source, at)
{
    blendMode = 0;
}

CSpriteMask::~CSpriteMask()
{
    releaseMaskObjects();
}

void CSpriteMask::releaseMaskObjects()
{
    // Null pointers after release let create() and the destructor both call this.
    Vurne::SafeRelease(maskObject);
    Vurne::SafeRelease(spriteObject);
    Vurne::SafeRelease(colorObject);
}

int CSpriteMask::create()
{
    removeColorTextureCallback();
    releaseMaskObjects();
    CApp* app = CApp::instance;
    if (!app || !app->renderDevice) return -1;
    maskObject = app->renderDevice->CreateMaskObject(texture, kMaskKind);
    if (!maskObject) return -1;
    // Two pointers share this object and releaseMaskObjects() releases through each, so the second
    // needs its own reference.
    maskObject->AddRef();
    if (texture)
        spriteObject = maskObject;
    else
        colorObject = maskObject;
    watchTextureSurface();
    dirty = 1;
    CSprite::update();
    return 0;
}

void CSpriteMask::setRenderTarget(IRenderTarget* target)
{
    if (maskObject) {
        const CApp* app = CApp::instance;
        int32_t size[2] = {app ? app->screenWidth : 0, app ? app->screenHeight : 0};
        if (target) {
            if (Vurne::ITexture* targetTexture = target->getTexture()) {
                const int32_t* textureSize = targetTexture->GetSize();
                size[0] = textureSize[0];
                size[1] = textureSize[1];
            }
        }
        maskObject->SetTargetSize(size);
    }
    CSprite::setRenderTarget(target);
}

int CSpriteMask::prepareRender()
{
    if (transitionDirty && maskObject) {
        // Without this request a transition that changes while the mask is invisible would not by
        // itself cause a draw.
        redraw = 1;
        maskObject->Commit();
    }
    return CSprite::prepareRender();
}

// A plain sprite draws only while it shows; a mask also redraws when it
// changed while invisible, so that the coverage stays current.
int CSpriteMask::render()
{
    if (!maskObject) return 0;
    const bool shown = visible && fade.m_scaledValue > 0.0f;
    // An invisible or fully faded mask still draws when one of the three flags is set.
    if (redraw || dirty || wasDirty || shown) {
        const Vurne::Vector2D noOffset(0.0f, 0.0f);
        const float unitScale = 1.0f;
        maskObject->Draw(&noOffset, nullptr, &unitScale);
        redraw = 0;
    }
    return 0;
}

}  // namespace Vaskel
