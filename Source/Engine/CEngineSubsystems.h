#pragma once
// CEngineSubsystems: the application's parts from the subsystems above App
// (see App/CAppSubsystems.h), made, driven and freed here, at the top, where
// every subsystem may be named.
#include "App/CAppSubsystems.h"

namespace Vaskel {

class CEngineSubsystems final : public CAppSubsystems {
public:
    void makeRegistries(CApp& app) override;
    void freeRegistries(CApp& app) override;
    void prepareTables() override;
    void makeScriptHostAndFonts(CApp& app) override;
    void makeScreenSprite(CApp& app) override;
    void freeScriptHost(CApp& app) override;
    void freeScreenSprite(CApp& app) override;
    void freeFontPool(CApp& app) override;
    void endFrameUpdate(CApp& app) override;
    void setStartScript(CApp& app, const char* path) override;
    int runScriptFrame(CApp& app) override;
    std::string scriptErrorReport() override;
    void restartScript(CApp& app) override;
    void clearCachesAndScreenFade(CApp& app) override;
    void remakeFontPool(CApp& app) override;
    void updateScreenSprite(CApp& app) override;
    Vurne::ITexture* screenTexture(CApp& app) override;
    void startScreenFade(CApp& app, uint32_t durationMs) override;
    void drawScreenFade(CApp& app) override;
    std::unique_ptr<IRenderScene> makeRenderScene() override;
    IRenderTarget* makeScreenRenderTarget() override;
};

}  // namespace Vaskel
