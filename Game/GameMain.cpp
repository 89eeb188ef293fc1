#include "GameMain.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "App/AppGlobals.h"
#include "App/CApp.h"
#include "App/CIniLoader.h"
#include "App/CTask.h"
#include "App/TextConversion.h"
#include "CZeltoExConfigSerializer.h"
#include "CZeltoInitCallback.h"
#include "Platform/CSingleInstanceLock.h"
#include "Platform/MessageBox.h"
#include "Platform/Messages.h"
#include "Script/CSquirrel.h"
#include "Script/ScriptCall.h"
#include "StartupSettings.h"
#include "Vurne/Archive/Aes.h"
#include "Vurne/Archive/ArchiveKey.h"
#include "Vurne/Archive/ArchiveReader.h"
#include "Vurne/ICore.h"
#include "Vurne/IFontLoader.h"
#include "Vurne/IKeyboard.h"

namespace Game {

namespace {

constexpr const char* kMutexName = "QuelmarMutex";
constexpr const char* kSystemArchive = "system.npk";
constexpr const char* kSettingsEntry = "Setting.ini";
constexpr const char* kNoDialogSwitch = "--nodlg";
constexpr int kSoftResetKey = 0x3C;  // F2
constexpr int kCursorArrow = 1;
constexpr int kCursorHand = 7;

// Shown before the language is chosen, so always in Japanese.
void showSettingsError()
{
    Platform::messageBox(nullptr, "システム情報の読み込みに失敗しました", "起動エラー",
                         Platform::MB_ICONERROR);
}

bool readWholeEntry(Vurne::SArchiveHandle* handle, char* buffer, uint32_t size)
{
    if (handle->entry->flag != 0)
        return Vurne::readArchiveEntryWhole(handle->archive.get(), handle->entry, &handle->file, buffer,
                                            size) == Vurne::kArchiveOk;
    return Vurne::seekArchiveEntry(handle, 0, Vurne::kArchiveSeekStart) == Vurne::kArchiveOk &&
           Vurne::readArchiveEntry(handle, buffer, size) == Vurne::kArchiveOk && handle->position == size;
}

// The whole "Setting.ini" entry of "system.npk", or false. Every archive is
// closed again before the application exists.
bool readSettingsText(const Vurne::ArchiveKey& key, std::string& text)
{
    Vurne::closeAllArchives();
    Vurne::useAesInstructions = Vurne::cpuReportsAesInstructions();
    bool read = false;
    Vurne::SArchiveHandle* handle = nullptr;
    if (Vurne::mountArchive(kSystemArchive, key) == Vurne::kArchiveOk &&
        Vurne::openArchiveEntry(kSettingsEntry, &handle) == Vurne::kArchiveOk) {
        // The size comes from the archive: a damaged index must not size the buffer.
        if (Vurne::archiveEntrySizeIsBacked(*handle->entry)) {
            const uint32_t size = handle->entry->size;
            std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
            read = readWholeEntry(handle, buffer.data(), size);
            if (read) text.assign(buffer.data(), size);
        }
        Vurne::closeArchiveEntry(handle);
    }
    Vurne::closeAllArchives();
    return read;
}

// UTF-8 first, then code page 932.
bool decodeSettingsText(const std::string& bytes, std::u16string& text)
{
    return Vaskel::convertToWide(65001, bytes, text) == 0 || Vaskel::convertToWide(932, bytes, text) == 0;
}

// The arguments after the program name, without "--nodlg" (which sets the flag).
std::vector<std::string> takeArguments(int argc, char** argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], kNoDialogSwitch) == 0)
            Vaskel::appGlobals().noDialog = 1;
        else
            arguments.emplace_back(argv[i]);
    }
    return arguments;
}

intptr_t mainWindowProc(Platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    Vaskel::CApp* app = Vaskel::CApp::instance;
    switch (message) {
        case Platform::WM_DESTROY:
            Platform::PostQuitMessage(0);
            break;
        case Platform::WM_KILLFOCUS:
            if (app) app->focusFlag = 0;
            return 0;
        case Platform::WM_SETCURSOR:
            if (wParam == kCursorArrow) Platform::SetCursorShape(Platform::ECursorShape::Arrow);
            if (wParam == kCursorHand) Platform::SetCursorShape(Platform::ECursorShape::Hand);
            return 0;
        case Platform::WM_SYSKEYDOWN:
        case Platform::WM_MOUSEMOVE:
        case Platform::WM_LBUTTONDOWN:
        case Platform::WM_LBUTTONUP:
        case Platform::WM_RBUTTONDOWN:
        case Platform::WM_RBUTTONUP:
            return 0;
        default:
            break;
    }
    if (app && app->topTask()) return app->topTask()->windowProc(window, message, wParam, lParam);
    return Platform::DefWindowProc(window, message, wParam, lParam);
}

// F2 released while no script runs (before the start script was loaded, or
// after an error or its return) reloads the game.
int onAppFrame()
{
    Vaskel::CApp* app = Vaskel::CApp::instance;
    if (!app || !app->keyboard || app->keyboard->IsKeyUp(kSoftResetKey) == 0) return 0;
    const int state = app->scriptHost ? app->scriptHost->runState : Vaskel::CSquirrel::kNotLoaded;
    if (state != Vaskel::CSquirrel::kRunning && state != Vaskel::CSquirrel::kSuspended) app->softReset();
    return 0;
}

// The script global IsEcoMode: the photosensitivity choice made at start-up.
int getEcoMode()
{
    return Vaskel::appGlobals().ecoMode;
}

// Registers IsEcoMode with the current script machine; installed as the
// host's machine-created hook, so every machine of a soft reset gets it too.
int registerEcoMode()
{
    Vaskel::CApp* app = Vaskel::CApp::instance;
    if (!app || !app->scriptHost || !app->scriptHost->vm) return 0;
    const Vaskel::Squirrel::SScriptGlobal globals[] = {{"IsEcoMode", getEcoMode}};
    Vaskel::Squirrel::RegisterGlobals(app->scriptHost->vm, globals);
    return 0;
}

void registerFontFiles(Vaskel::CApp& app, const std::vector<std::string>& fontFiles)
{
    if (!app.fontLoader) return;
    for (const std::string& file : fontFiles) app.fontLoader->AddFontFile(file.c_str());
    app.fontLoader->CommitFontFiles();
}

void releaseApplication()
{
    if (Vaskel::CApp* app = Vaskel::CApp::instance) {
        app->shutdown();
        Vaskel::CApp::instance = nullptr;
        app->release();
    }
}

}  // namespace

int gameMain(int argc, char** argv)
{
    Platform::CSingleInstanceLock instanceLock;
    if (instanceLock.acquire(kMutexName) != Platform::CSingleInstanceLock::EResult::Acquired) return -1;

    takeArguments(argc, argv);

    Vurne::ArchiveKey key{};
    std::string keyError;
    std::string settingsBytes;
    std::u16string settingsText;
    const bool keyResolved = Vurne::resolveArchiveKey(key, keyError);
    if (!keyResolved) std::fprintf(stderr, "vaskel: %s\n", keyError.c_str());
    if (!keyResolved || !readSettingsText(key, settingsBytes) ||
        !decodeSettingsText(settingsBytes, settingsText)) {
        Vurne::wipeArchiveKey(key);
        instanceLock.release();
        showSettingsError();
        return 0;
    }

    Vaskel::SAppGlobals& globals = Vaskel::appGlobals();
    Vaskel::CIniLoader loader(globals.codePage);
    loader.parse(settingsText);
    const SStartupSettings settings = readStartupSettings(loader);

    for (const std::string& archive : collectArchiveNames("."))
        Vaskel::queueArchiveMount(archive, key.data(), static_cast<uint32_t>(key.size()));
    Vurne::wipeArchiveKey(key);

    globals.systemSettingsFileName = "system.dat";
    Vaskel::setSavePathRoot(settings.savePath);
    globals.soundType = settings.soundType;
    globals.codePage = settings.codePage;
    globals.enable3D = 0;
    globals.englishText = 1;

    auto* gameRecord = new CZeltoExConfigSerializer();
    auto* hook =
        new CZeltoInitCallback(gameRecord);  // the launcher; it installs the record in the application
    const int created =
        Vaskel::createApp(settings.screenWidth, settings.screenHeight, settings.windowName, hook);
    delete hook;
    if (created >= 0) {
        Vaskel::CApp& app = *Vaskel::CApp::instance;
        globals.ecoMode = gameRecord->photosensitivityMode;
        if (app.scriptHost->vmCreatedHook != registerEcoMode) {
            registerEcoMode();
            app.scriptHost->vmCreatedHook = registerEcoMode;
        }
        app.frameCallback = onAppFrame;
        app.core->SetWindowProcedure(mainWindowProc);
        registerFontFiles(app, settings.fontFiles);
        app.run();
    }
    releaseApplication();

    gameRecord->release();
    for (Vaskel::SPendingMount& mount : globals.pendingMounts)
        Vurne::wipeArchiveKey(mount.key.data(), mount.key.size());
    globals.pendingMounts.clear();
    instanceLock.release();
    return 0;
}

}  // namespace Game
