// CText: the transition mask and its surface watcher, the mask and
// displacement-map attachments and the dither pattern. Each is handed to
// both sprite objects (body and ruby), the dither also to the shadow sprite.
#include "App/CApp.h"
#include "Sprite/CSpriteDisplacementMap.h"
#include "Sprite/CSpriteMask.h"
#include "Text/CText.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ISpriteObject.h"
#include "Vurne/ITexture.h"

namespace Vaskel {

namespace {

Vurne::IRenderDevice* renderDevice()
{
    CApp* app = CApp::instance;
    return app ? app->renderDevice : nullptr;
}

CTextureWacher* surfaceRegistry()
{
    CApp* app = CApp::instance;
    return app ? app->textureWacher : nullptr;
}

template <class T>
void releaseObject(T*& object)
{
    if (object) object->release();
    object = nullptr;
}

// Watches the surface the transition mask was loaded from: when the
// surface goes away the text drops the mask before the texture dies.
class CTransitionCallback : public CTextureWacher::ICallback {
public:
    explicit CTransitionCallback(CText* owner) : m_owner(owner) {}
    void onSurfaceDeleted() override { m_owner->loadTransitionMask(std::string()); }

private:
    CText* m_owner;  // not counted: the text removes its watcher before it goes
};

}  // namespace

void CText::loadTransitionMask(const std::string& name)
{
    if (name == transitionName) return;
    if (transitionCallback) {
        if (CTextureWacher* registry = surfaceRegistry()) registry->removeCallback(transitionCallback);
        releaseObject(transitionCallback);
    }
    Vurne::SafeRelease(transitionMask);
    if (!name.empty())
        if (Vurne::IRenderDevice* device = renderDevice())
            transitionMask = device->LoadTexture(name.c_str(), 0, nullptr);
    transitionDirty = 1;
    transitionName = transitionMask ? name : std::string();
    for (Vurne::ISpriteObject* sprite : {bodySprite, rubySprite}) {
        if (sprite && sprite->SetTransitionTexture(transitionMask) < 0) return;
    }
    if (!transitionMask) return;
    transitionCallback = new CTransitionCallback(this);
    CTextureWacher* registry = surfaceRegistry();
    // A file mask has no surface to watch: the watcher goes again.
    if (!registry || !registry->addCallback(transitionName, transitionCallback))
        releaseObject(transitionCallback);
}

void CText::startTransition(float from, float to, unsigned durationMs, int easing, float vague)
{
    const float rate = transitionTween.m_rate;
    transitionTween.start(from, to, durationMs, easing);
    transitionTween.m_rate = rate;
    transitionVague = vague;
    transitionDirty = 1;
}

void CText::setMask(CSpriteMask* newMask)
{
    if (newMask) newMask->addRef();
    releaseObject(mask);
    mask = newMask;
    Vurne::IMaskObject* object = mask ? mask->getMaskObject() : nullptr;
    if (bodySprite) bodySprite->SetMask(object);
    if (rubySprite) rubySprite->SetMask(object);
}

void CText::setDisplacementMap(CSpriteDisplacementMap* map)
{
    if (map) map->addRef();
    releaseObject(displacementMap);
    displacementMap = map;
    Vurne::IDisplacementObject* object = displacementMap ? displacementMap->getEffectObject() : nullptr;
    if (bodySprite) bodySprite->SetDisplacementMap(object);
    if (rubySprite) rubySprite->SetDisplacementMap(object);
}

void CText::setDither(int enabled, int width, int height, const std::string& name)
{
    ditherName = name;
    ditherWidth = width;
    ditherHeight = height;
    ditherEnabled = enabled;
    Vurne::ITexture* pattern = nullptr;
    if (enabled != 0)
        if (Vurne::IRenderDevice* device = renderDevice()) {
            if (!name.empty()) pattern = device->LoadTexture(name.c_str(), 0, nullptr);
            if (!pattern) pattern = device->GetDitherTexture();
        }
    const Vurne::Vector2D scale(static_cast<float>(width), static_cast<float>(height));
    for (Vurne::ISpriteObject* sprite : {shadowSprite, bodySprite, rubySprite})
        if (sprite) sprite->SetDither(pattern, scale);
    Vurne::SafeRelease(pattern);
}

}  // namespace Vaskel
