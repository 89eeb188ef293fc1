/*
 * Connects the application to the concrete script, font, sound, sprite, particle and scene
 * classes. A static initialiser installs one CEngineSubsystems, the script name registrar and the
 * script-side helpers, after which the application reaches everything through the CAppSubsystems
 * interface. The objects made here are kept in CApp's own fields, so this class holds no state.
 * Several methods use those fields without a null test, so the matching make call has to come
 * first.
 */
#include "Engine/CEngineSubsystems.h"

#include "App/CApp.h"
#include "App/ObjectRelease.h"
#include "Engine/EngineScriptNames.h"
#include "Model/ModelSubsetHandlers.h"
#include "Particle/CSQAppParticles.h"
#include "Particle/ParticleCaches.h"
#include "Scene/CScene.h"
#include "Script/CSquirrel.h"
#include "Script/ScriptConsole.h"
#include "Script/ScriptGlobals.h"
#include "Sound/CSQAppSounds.h"
#include "Sound/CSoundGroupManager.h"
#include "Sprite/CSprite.h"
#include "Sprite/CSpriteRenderTarget.h"
#include "Sprite/CTextureWacher.h"
#include "Text/CFontPool.h"
#include "Text/CSQAppFonts.h"
#include "Text/LineBreakTables.h"
#include "Vurne/ITexture.h"

namespace Vaskel {

namespace {

// Installed as the program starts, before any application or script
// machine is made; the engine library is linked whole, so every program
// that links the engine has it. Never destroyed: an application may
// outlive the program's static objects.
const bool kInstalled = [] {
    // kInstalled exists so that this lambda runs during static initialisation; its value carries
    // no information.
    CAppSubsystems::installed = new CEngineSubsystems();
    Squirrel::setEngineNamesRegistrar(registerEngineScriptNames);
    Squirrel::ISQAppFonts::installed = new Squirrel::CSQAppFonts();
    Squirrel::ISQAppSounds::installed = new Squirrel::CSQAppSounds();
    Squirrel::ISQAppParticles::installed = new Squirrel::CSQAppParticles();
    return true;
}();

}  // namespace

void CEngineSubsystems::makeRegistries(CApp& app)
{
    app.soundGroupManager = new CSoundGroupManager();
    app.textureWacher = new CTextureWacher();
}

void CEngineSubsystems::freeRegistries(CApp& app)
{
    // deleteObject also clears the field, so a second call finds null and does nothing.
    deleteObject(app.soundGroupManager);
    deleteObject(app.textureWacher);
}

void CEngineSubsystems::prepareTables()
{
    initLineBreakTables();
    initModelSubsetHandlers();
}

void CEngineSubsystems::makeScriptHostAndFonts(CApp& app)
{
    app.scriptHost = new CSquirrel();
    // The pool is built from the device and loader that app holds at this moment, so both fields
    // must be set up beforehand.
    app.fontPool = new CFontPool(app.renderDevice, app.fontLoader);
}

void CEngineSubsystems::makeScreenSprite(CApp& app)
{
    const int32_t* size = app.screenTarget->GetSize();
    // Covers the whole target: a 1280 x 720 target gives {0, 0, 1280, 720}.
    const float rect[4] = {0.0f, 0.0f, static_cast<float>(size[0]), static_cast<float>(size[1])};
    int sourceRect[4];
    toIntRect(rect, sourceRect);
    app.screenSprite = new CSprite(app.screenTarget, sourceRect);
    app.screenSprite->create();
    // Starts with no fade, so drawScreenFade has nothing to draw until startScreenFade raises it.
    app.screenSprite->setFade(0.0f, 0u, 0);
}

void CEngineSubsystems::freeScriptHost(CApp& app)
{
    // The script host is deleted outright, while the screen sprite and the font pool are counted
    // and only give up app's reference.
    deleteObject(app.scriptHost);
}

void CEngineSubsystems::freeScreenSprite(CApp& app)
{
    releaseObject(app.screenSprite);
}

void CEngineSubsystems::freeFontPool(CApp& app)
{
    releaseObject(app.fontPool);
}

void CEngineSubsystems::endFrameUpdate(CApp& app)
{
    // The font pool may be absent here, but the sound group manager is used unchecked, so
    // makeRegistries must have run and freeRegistries must not.
    if (app.fontPool) app.fontPool->flushAll();
    app.soundGroupManager->update();
}

void CEngineSubsystems::setStartScript(CApp& app, const char* path)
{
    // Only records the path; nothing runs until the host is driven through runScriptFrame.
    app.scriptHost->startScriptPath = path;
}

int CEngineSubsystems::runScriptFrame(CApp& app)
{
    return app.scriptHost->runFrame();
}

std::string CEngineSubsystems::scriptErrorReport()
{
    // The namespace qualifier matters: the bare name would find this member function and call
    // itself without end.
    return Vaskel::scriptErrorReport();
}

void CEngineSubsystems::restartScript(CApp& app)
{
    app.scriptHost->restart();
}

void CEngineSubsystems::clearCachesAndScreenFade(CApp& app)
{
    clearParticleCaches();
    // Cancels a fade still in progress, so it does not carry on over what is drawn next.
    app.screenSprite->setFade(0.0f, 0u, 0);
}

void CEngineSubsystems::remakeFontPool(CApp& app)
{
    // app drops its reference to the old pool before the new one exists, so pool pointers taken
    // earlier must not be relied on afterwards.
    releaseObject(app.fontPool);
    app.fontPool = new CFontPool(app.renderDevice, app.fontLoader);
}

void CEngineSubsystems::updateScreenSprite(CApp& app)
{
    if (app.screenSprite) app.screenSprite->update();
}

Vurne::ITexture* CEngineSubsystems::screenTexture(CApp& app)
{
    // Unlike updateScreenSprite, this needs the screen sprite to exist.
    return app.screenSprite->getTexture();
}

void CEngineSubsystems::startScreenFade(CApp& app, uint32_t durationMs)
{
    // The order makes the fade: the first call jumps to full strength with no duration, the second
    // runs down to 0. With durationMs at 500 the fade goes from 1 to 0 over half a second;
    // swapped, it would end at full strength.
    app.screenSprite->setFade(1.0f, 0u, 0);
    app.screenSprite->setFade(0.0f, durationMs, 0);
    app.screenSprite->setScale(1.0f, 1.0f, 1u, 0);
}

void CEngineSubsystems::drawScreenFade(CApp& app)
{
    // A finished fade has reached 0 and is skipped, so the sprite costs no drawing outside a fade.
    if (app.screenSprite && app.screenSprite->fade.m_scaledValue > 0.0f) {
        app.screenSprite->prepareRender();
        app.screenSprite->render();
    }
}

std::unique_ptr<IRenderScene> CEngineSubsystems::makeRenderScene()
{
    // Ownership passes to the caller, who destroys the scene through IRenderScene's virtual
    // destructor.
    return std::make_unique<CScene>();
}

IRenderTarget* CEngineSubsystems::makeScreenRenderTarget()
{
    // IRenderTarget's destructor is protected, so the caller lets go through release, not delete.
    return new CSpriteRenderTarget();
}

}  // namespace Vaskel
