#include "Sprite/CSpriteRenderTarget.h"

#include "App/CApp.h"
#include "App/CTask.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"

namespace Vaskel {

namespace {

Vurne::IRenderDevice* device()
{
    CApp* app = CApp::instance;
    return app ? app->renderDevice : nullptr;
}

}  // namespace

CSpriteRenderTarget::CSpriteRenderTarget()
{
    if (Vurne::IRenderDevice* renderDevice = device()) {
        const CApp* app = CApp::instance;
        Vurne::ITexture* texture =
            renderDevice->CreateRenderTexture(app->screenWidth, app->screenHeight, 2, 0, 0, 0);
        setTexture(texture);
        if (texture) texture->Release();
        create();
    }
    if (CTask* owner = getTask()) owner->addRenderTarget(this);
}

CSpriteRenderTarget::~CSpriteRenderTarget()
{
    if (CTask* owner = getTask()) owner->removeRenderTarget(this);
}

int CSpriteRenderTarget::beginRender()
{
    Vurne::IRenderDevice* renderDevice = device();
    if (m_frozen || m_rendering || !renderDevice || !getTexture()) return -1;
    m_savedTarget = renderDevice->GetRenderTarget(0);
    if (renderDevice->SetRenderTarget(getTexture()) < 0) return -1;
    m_rendering = true;
    renderDevice->ClearTexture(getTexture(), &m_clearColour);
    return 0;
}

void CSpriteRenderTarget::endRender()
{
    if (!m_rendering) return;
    ++m_frameCount;
    if (Vurne::IRenderDevice* renderDevice = device()) renderDevice->SetRenderTarget(m_savedTarget);
    m_savedTarget = nullptr;
    m_rendering = false;
}

void CSpriteRenderTarget::renderScene()
{
    m_scene.render();
    m_sceneRendered = true;
}

int CSpriteRenderTarget::prepareRender()
{
    m_sceneRendered = false;
    return CSprite::prepareRender();
}

int CSpriteRenderTarget::update()
{
    return CSprite::update();
}

}  // namespace Vaskel
