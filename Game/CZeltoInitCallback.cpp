#include "CZeltoInitCallback.h"

#include "App/AppGlobals.h"
#include "App/CApp.h"
#include "CLauncherDialog.h"
#include "CLauncherModel.h"
#include "CZeltoExConfigSerializer.h"
#include "Vurne/ICore.h"

namespace Game {

namespace {

constexpr int kLargeIcon = 107;
constexpr int kSmallIcon = 108;

void installGameRecord(Vaskel::CApp& app, CZeltoExConfigSerializer* record)
{
    record->addRef();
    if (app.gameSettings) app.gameSettings->release();
    app.gameSettings = record;
}

}  // namespace

int CZeltoInitCallback::onInitialize(Vurne::ICore* core)
{
    Vaskel::CApp* app = Vaskel::CApp::instance;
    if (!app) return 1;
    if (m_gameRecord) installGameRecord(*app, m_gameRecord);

    CLauncherModel model(*app, m_gameRecord);
    model.prepare(core);

    // Without "--nodlg" and without a desktop alike, start-up goes on with
    // the settings as loaded and nothing is written.
    int result = 1;
    if (!Vaskel::appGlobals().noDialog && CLauncherDialog::isAvailable()) {
        result = CLauncherDialog::run(model);
        // A dialog that could not be made counts as Start.
        if (result != CLauncherDialog::kQuit) model.start();
    }
    if (core) core->SetIcons(kLargeIcon, kSmallIcon);
    return result;
}

}  // namespace Game
