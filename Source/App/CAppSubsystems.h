#pragma once
// CAppSubsystems: the parts of the application object that belong to the
// subsystems above App: the script host, the font pool, the sound groups,
// the surface registry, the screen sprite, the tables and caches of text,
// models and particles, and the tasks' render targets with their scenes.
// App includes none of their headers: CApp holds some of them (the script
// host, the font pool, the screen sprite, the sound-group manager, the
// surface registry) only as pointers to forward-declared classes. The
// engine's top installs the one implementation before any application is
// built, and CApp and the tasks call it at the moments named below. Without
// one installed the application makes none of these parts.
#include <cstdint>
#include <memory>
#include <string>

namespace Vurne {
class ITexture;
}

namespace Vaskel {

class CApp;
class IRenderScene;
class IRenderTarget;

class CAppSubsystems {
public:
    // The installed implementation, or null.
    static CAppSubsystems* installed;

    virtual ~CAppSubsystems() = default;

    // The application object's construction and destruction: the sound
    // groups and the surface registry live as long as it.
    virtual void makeRegistries(CApp& app) = 0;
    virtual void freeRegistries(CApp& app) = 0;
    // The start of initialization, before the core: tables built once.
    virtual void prepareTables() = 0;
    // Once the devices exist: the script host, then the font pool.
    virtual void makeScriptHostAndFonts(CApp& app) = 0;
    // Once the screen target exists: the screen sprite over it, faded out.
    virtual void makeScreenSprite(CApp& app) = 0;
    // Shutdown calls these three at their places among its own steps.
    virtual void freeScriptHost(CApp& app) = 0;
    virtual void freeScreenSprite(CApp& app) = 0;
    virtual void freeFontPool(CApp& app) = 0;

    // Every frame after the update: flushes the fonts and applies the sound
    // groups' volumes.
    virtual void endFrameUpdate(CApp& app) = 0;
    // The main task's script: its start file, and one step of it (the new
    // run state; 0 or less when it ended or failed).
    virtual void setStartScript(CApp& app, const char* path) = 0;
    virtual int runScriptFrame(CApp& app) = 0;
    // The collected report of the script error that stopped the game, for
    // its developer; empty when the script ended without one.
    virtual std::string scriptErrorReport() = 0;
    // A soft reset calls these at their places among its own steps: a new
    // script machine; the particle caches emptied and the screen fade
    // cleared; a fresh font pool.
    virtual void restartScript(CApp& app) = 0;
    virtual void clearCachesAndScreenFade(CApp& app) = 0;
    virtual void remakeFontPool(CApp& app) = 0;

    // The screen sprite: its update, its texture (for captures and fills),
    // a fade from opaque to clear over durationMs, and its drawing over the
    // finished frame while it is not clear.
    virtual void updateScreenSprite(CApp& app) = 0;
    virtual Vurne::ITexture* screenTexture(CApp& app) = 0;
    virtual void startScreenFade(CApp& app, uint32_t durationMs) = 0;
    virtual void drawScreenFade(CApp& app) = 0;

    // The 3D scene of a new render target.
    virtual std::unique_ptr<IRenderScene> makeRenderScene() = 0;
    // A task's screen target (one reference, which the task's target list
    // takes), listed with the task on top of the stack.
    virtual IRenderTarget* makeScreenRenderTarget() = 0;
};

}  // namespace Vaskel
