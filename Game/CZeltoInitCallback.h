#pragma once
// CZeltoInitCallback: the game's start-up hook. It installs the game's
// settings record in the application and runs the launcher: the settings
// are loaded, the dialog shows them (unless "--nodlg" was given or there is
// no display), and Start Game saves the player's choices to "system.dat".
#include "App/CInitializeCallback.h"

namespace Game {

class CZeltoExConfigSerializer;

class CZeltoInitCallback : public Vaskel::CInitializeCallback {
public:
    // The record is not owned; it may be null.
    explicit CZeltoInitCallback(CZeltoExConfigSerializer* gameRecord) : m_gameRecord(gameRecord) {}

    // 0 when the player quit the launcher; otherwise non-zero and start-up goes on.
    int onInitialize(Vurne::ICore* core) override;

private:
    CZeltoExConfigSerializer* m_gameRecord;
};

}  // namespace Game
