/*
 * Redirects the device's drawing into a sprite's texture, or to the screen when there is none, and
 * later shows that texture through CSprite. beginRender saves the device's current target and
 * endRender puts it back; busy marks the time between them, so the two must be paired. The
 * constructors build the scene from the installed subsystems, set its viewport and list the target
 * with its task through joinTask, which leaveTask or the destructor undoes. Device, registry and
 * scene can each be absent; the calls then skip that part or return -1.
 */
#include "Sprite/CSpriteRenderTarget.h"

#include "App/CApp.h"
#include "App/CAppSubsystems.h"
#include "App/CTask.h"
#include "Sprite/CTextureWacher.h"
#include "Vurne/ICustomEffect.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ISpriteObject.h"
#include "Vurne/ITexture.h"

namespace Vaskel {

namespace {

constexpr int kNameBufferSize = 512;

Vurne::IRenderDevice* device()
{
    CApp* app = CApp::instance;
    return app ? app->renderDevice : nullptr;
}

CTextureWacher* surfaceRegistry()
{
    CApp* app = CApp::instance;
    return app ? app->textureWacher : nullptr;
}

std::string nameOf(Vurne::ITexture* texture)
{
    if (!texture) return {};
    // Zero-filled, so the result is an empty string when GetName writes nothing; the destructor
    // takes an empty name to mean that there is no surface to unregister.
    char name[kNameBufferSize] = {};
    texture->GetName(name, kNameBufferSize);
    return name;
}

std::unique_ptr<IRenderScene> makeScene()
{
    CAppSubsystems* parts = CAppSubsystems::installed;
    return parts ? parts->makeRenderScene() : nullptr;
}

}  // namespace

CSpriteRenderTarget::CSpriteRenderTarget() : m_scene(makeScene())
{
    joinTask(false);
    int rect[4];
    getRect(rect);
    if (m_scene) m_scene->setViewport(rect[0], rect[1], rect[2], rect[3]);
}

CSpriteRenderTarget::CSpriteRenderTarget(SEffectTarget) : m_scene(makeScene())
{
    joinTask(true);
    int rect[4];
    // During construction virtual calls stop at this class, so a subclass's getTexture is not
    // reached and the viewport takes the screen's size.
    getRect(rect);
    if (m_scene) m_scene->setViewport(rect[0], rect[1], rect[2], rect[3]);
}

CSpriteRenderTarget::CSpriteRenderTarget(Vurne::ITexture* shownTexture) : m_scene(makeScene())
{
    setTexture(shownTexture);
    if (shownTexture) {
        const int32_t* size = shownTexture->GetSize();
        sourceRect[2] = size[0];
        sourceRect[3] = size[1];
    }
    if (m_scene) m_scene->setViewport(sourceRect[0], sourceRect[1], sourceRect[2], sourceRect[3]);
    joinTask(true);
    if (CTextureWacher* registry = surfaceRegistry()) registry->registerSurface(nameOf(shownTexture));
    // No clear here: the texture is a new render texture, which the device
    // makes transparent, and every render clears it to the clear colour.
    // Clearing it now would only touch a full picture's memory at start-up.
}

CSpriteRenderTarget::~CSpriteRenderTarget()
{
    // The base destructor removes the sprite's own watchers; the surface
    // goes first so that its watchers learn of it while this target lives.
    const std::string name = nameOf(texture);
    if (CTextureWacher* registry = surfaceRegistry(); registry && !name.empty())
        registry->unregisterSurface(name);
    if (CTask* owner = getTask()) owner->removeRenderTarget(this);
    if (m_scene) m_scene->releaseResources();
    Vurne::SafeRelease(customEffect);
}

void CSpriteRenderTarget::joinTask(bool listHoldsOwnReference)
{
    CTask* owner = getTask();
    if (!owner) return;
    owner->addRenderTarget(this);
    m_listed = true;
    m_listHoldsOwnReference = listHoldsOwnReference;
    // Comes on top of the creation reference, so the maker still holds its own after leaveTask
    // gives this one back.
    if (listHoldsOwnReference) addRef();
}

void CSpriteRenderTarget::leaveTask()
{
    if (!m_listed) return;
    CTask* owner = getTask();
    const bool wasListed = owner && owner->removeRenderTarget(this) == 0;
    m_listed = false;
    // A reference goes back only if the removal reported 0, so a list that no longer held the
    // target causes no second release. This stays the last step because it may destroy the object.
    if (wasListed && m_listHoldsOwnReference) release();
}

int CSpriteRenderTarget::beginRender()
{
    if (paused || busy) return -1;
    Vurne::IRenderDevice* renderDevice = device();
    if (!renderDevice) return -1;
    // Set before the bind, so that after a failed bind endRender still restores the saved target
    // and resets the flag.
    busy = 1;
    savedTarget = renderDevice->GetRenderTarget(0);
    Vurne::ITexture* target = getTexture();
    const int rc = renderDevice->SetRenderTarget(target);
    // A null target (the screen) is not cleared here, and neither is a target with a customEffect,
    // which keeps its previous content.
    if (rc >= 0 && target && !customEffect) renderDevice->ClearTexture(target, &clearColour);
    return rc;
}

int CSpriteRenderTarget::endRender()
{
    if (!busy) return -1;
    ++renderedCount;
    busy = 0;
    targetChanged = 0;
    // Runs before the saved target is restored, while this target is still the bound one.
    if (customEffect) customEffect->Apply();
    Vurne::ITexture* previous = savedTarget;
    savedTarget = nullptr;
    Vurne::IRenderDevice* renderDevice = device();
    return renderDevice ? renderDevice->SetRenderTarget(previous) : -1;
}

int CSpriteRenderTarget::renderScene()
{
    if (paused) return -1;
    if (m_scene) m_scene->render(getTexture());
    // Binds the target again, so later drawing lands here whatever the scene's rendering left
    // bound.
    if (Vurne::IRenderDevice* renderDevice = device()) renderDevice->SetRenderTarget(getTexture());
    sceneRendered = 1;
    return 0;
}

void CSpriteRenderTarget::clear()
{
    Vurne::ITexture* target = getTexture();
    Vurne::IRenderDevice* renderDevice = device();
    if (!target || !renderDevice) return;
    renderDevice->ClearTexture(target, &clearColour);
    if (spriteObject) spriteObject->Commit();
}

int CSpriteRenderTarget::prepareRender()
{
    sceneRendered = 0;
    renderedCount = 0;
    if (!getTexture()) return 0;
    if (spriteObject && !paused) spriteObject->Commit();
    return CSprite::prepareRender();
}

int CSpriteRenderTarget::update()
{
    return spriteObject ? CSprite::update() : 0;
}

int CSpriteRenderTarget::render()
{
    return getTexture() ? CSprite::render() : 0;
}

void CSpriteRenderTarget::getRect(int rect[4])
{
    // getTexture is virtual: a subclass whose texture comes from an effect reports its source
    // rectangle as soon as that effect exists, and the screen until then.
    if (getTexture()) {
        CSprite::getRect(rect);
        return;
    }
    const CApp* app = CApp::instance;
    rect[0] = 0;
    rect[1] = 0;
    rect[2] = app ? app->screenWidth : 0;
    rect[3] = app ? app->screenHeight : 0;
}

Vurne::Vector2D CSpriteRenderTarget::getSize()
{
    int rect[4];
    getRect(rect);
    return {static_cast<float>(rect[2]), static_cast<float>(rect[3])};
}

}  // namespace Vaskel
