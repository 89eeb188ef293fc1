#include "GameMain.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "App/AppGlobals.h"
#include "App/CApp.h"
#include "App/CTask.h"
#include "App/TextConversion.h"
#include "CZeltoExConfigSerializer.h"
#include "CZeltoInitCallback.h"
#include "GtkMessageBox.h"
#include "Platform/CSingleInstanceLock.h"
#include "Platform/MessageBox.h"
#include "Platform/Messages.h"
#include "Platform/StopSignals.h"
#include "Script/CSquirrel.h"
#include "Script/ScriptCall.h"
#include "StartupSettings.h"
#include "Vurne/Archive/Aes.h"
#include "Vurne/Archive/ArchiveKey.h"
#include "Vurne/Archive/ArchiveReader.h"
#include "Vurne/DesktopMessageBoxes.h"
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

constexpr const char* kUsage =
    "usage: vaskel [--nodlg]\n"
    "Runs the game whose archives (system.npk with Setting.ini, script.npk, cg.npk, ...) are in\n"
    "the working folder.\n"
    "  --nodlg     start without the launcher dialog\n"
    "  -h, --help  show this help\n";

constexpr int kExitFailure = 1;
constexpr int kExitAlreadyRunning = -1;

void printLine(const std::string& text)
{
    std::fprintf(stderr, "vaskel: %s\n", text.c_str());
    std::fflush(stderr);
}

// Names what failed for the game's developer, then shows the player's box,
// which is shown before the language is chosen and so always in Japanese.
int failSettings(const std::string& what)
{
    printLine("the game cannot start: " + what);
    Platform::messageBox(nullptr, "システム情報の読み込みに失敗しました", "起動エラー",
                         Platform::MB_ICONERROR);
    return kExitFailure;
}

// Another copy holds the lock: its player is told, in a box where a desktop
// can show one; standard error always gets the line.
int reportAlreadyRunning(const char* program, bool desktopBoxes)
{
    printLine("the game is already running; this copy ends");
    if (desktopBoxes) {
        const std::string caption = std::filesystem::path(program ? program : "").filename().string();
        Platform::messageBox(nullptr, "The game is already running.", caption, Platform::MB_ICONINFORMATION);
    }
    return kExitAlreadyRunning;
}

// Scripts can read the environment (the standard library's getenv), and
// child processes inherit it: once read, the key leaves it. Its text is
// overwritten in place first, since the environment block stays in memory.
void removeKeyFromEnvironment()
{
    const std::string prefix = std::string(Vurne::kArchiveKeySetting) + "=";
    for (char** entry = ::environ; entry && *entry; ++entry) {
        if (std::strncmp(*entry, prefix.c_str(), prefix.size()) == 0) {
            char* value = *entry + prefix.size();
            Vurne::wipeArchiveKey(value, std::strlen(value));
        }
    }
    ::unsetenv(Vurne::kArchiveKeySetting);
}

std::string describeMountFailure(int result)
{
    std::error_code error;
    switch (result) {
        case Vurne::kArchiveCannotOpen:
            if (!std::filesystem::exists(kSystemArchive, error))
                return std::string("there is no ") + kSystemArchive + " in the game folder " +
                       std::filesystem::current_path(error).string();
            return std::string(kSystemArchive) + " cannot be opened";
        case Vurne::kArchiveNotReadable:
            return std::string(kSystemArchive) +
                   " cannot be read: it is damaged, or was packed with another key " + "(" +
                   Vurne::kArchiveKeySetting + ", or the development key while that is not set)";
        case Vurne::kArchiveReadFailed:
            return std::string(kSystemArchive) + " cannot be read: the file is cut short or a read failed";
        default:
            return std::string(kSystemArchive) + " cannot be mounted (archive result " +
                   std::to_string(result) + ")";
    }
}

bool readWholeEntry(Vurne::SArchiveHandle* handle, char* buffer, uint32_t size)
{
    if (handle->entry->flag != 0)
        return Vurne::readArchiveEntryWhole(handle->archive.get(), handle->entry, &handle->file, buffer,
                                            size) == Vurne::kArchiveOk;
    return Vurne::seekArchiveEntry(handle, 0, Vurne::kArchiveSeekStart) == Vurne::kArchiveOk &&
           Vurne::readArchiveEntry(handle, buffer, size) == Vurne::kArchiveOk && handle->position == size;
}

// The whole "Setting.ini" entry of "system.npk"; on failure false and
// `failure` says what failed. Every archive is closed again before the
// application exists.
bool readSettingsText(const Vurne::ArchiveKey& key, std::string& text, std::string& failure)
{
    Vurne::closeAllArchives();
    Vurne::useAesInstructions = Vurne::cpuReportsAesInstructions();
    Vurne::SArchiveHandle* handle = nullptr;
    const int mounted = Vurne::mountArchive(kSystemArchive, key);
    if (mounted != Vurne::kArchiveOk) {
        failure = describeMountFailure(mounted);
    } else if (Vurne::openArchiveEntry(kSettingsEntry, &handle) != Vurne::kArchiveOk) {
        failure = std::string(kSystemArchive) + " holds no " + kSettingsEntry;
    } else {
        // The size comes from the archive: a damaged index must not size the buffer.
        const uint32_t size = handle->entry->size;
        std::vector<char> buffer;
        if (Vurne::archiveEntrySizeIsBacked(*handle->entry))
            buffer.assign(static_cast<size_t>(size) + 1, '\0');
        if (!buffer.empty() && readWholeEntry(handle, buffer.data(), size))
            text.assign(buffer.data(), size);
        else
            failure = std::string(kSettingsEntry) + " in " + kSystemArchive +
                      " cannot be read: the archive is damaged";
        Vurne::closeArchiveEntry(handle);
    }
    Vurne::closeAllArchives();
    return failure.empty();
}

// UTF-8 first, then code page 932.
bool decodeSettingsText(const std::string& bytes, std::u16string& text)
{
    return Vaskel::convertToWide(65001, bytes, text) == 0 || Vaskel::convertToWide(932, bytes, text) == 0;
}

// "--help" or "-h" as the first argument, as for the project's tools: the
// usage is printed and nothing else is done.
bool isHelpRequest(int argc, char** argv)
{
    return argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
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

// Ends the application and gives its exit status, read once the end is
// done: a save still open that cannot take its file's place then, or a
// screenshot or sound capture that cannot be written, makes a normal end a
// failure.
int releaseApplication()
{
    Vaskel::CApp* app = Vaskel::CApp::instance;
    if (!app) return kExitFailure;
    app->shutdown();
    const int status = app->exitStatus;
    Vaskel::CApp::instance = nullptr;
    app->release();
    return status;
}

int runGame(int argc, char** argv);

}  // namespace

int gameMain(int argc, char** argv)
{
    if (isHelpRequest(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // First: SDL and GTK then keep their hands off the three stop signals
    // (SIGINT, SIGTERM and SIGHUP).
    Platform::InstallStopSignals();
    // A write past the file size limit (ulimit -f) then fails with "File too
    // large", which the save names and undoes, instead of killing the game
    // with the save's new file left beside it.
    std::signal(SIGXFSZ, SIG_IGN);
    const int status = runGame(argc, argv);
    return Platform::IsGameStopped() ? Platform::StoppedExitStatus() : status;
}

namespace {

int runGame(int argc, char** argv)
{
    const bool desktopBoxes = Vurne::InstallDesktopMessageBoxes();
    // Boxes on a display draw their text with GTK, or else with SDL.
    if (desktopBoxes) installGtkMessageBoxes();
    Platform::CSingleInstanceLock instanceLock;
    switch (instanceLock.acquire(kMutexName)) {
        case Platform::CSingleInstanceLock::EResult::Acquired:
            break;
        case Platform::CSingleInstanceLock::EResult::AlreadyRunning:
            return reportAlreadyRunning(argc > 0 ? argv[0] : nullptr, desktopBoxes);
        default:
            printLine("the game cannot start: its single-instance lock " +
                      Platform::CSingleInstanceLock::lockFilePath(kMutexName) + " cannot be taken");
            return kExitFailure;
    }

    takeArguments(argc, argv);

    Vurne::ArchiveKey key{};
    std::string keyError;
    std::string settingsBytes;
    std::u16string settingsText;
    std::string failure;
    const bool keyResolved = Vurne::resolveArchiveKey(key, keyError);
    removeKeyFromEnvironment();
    if (!keyResolved) failure = keyError;
    if (keyResolved && readSettingsText(key, settingsBytes, failure) &&
        !decodeSettingsText(settingsBytes, settingsText))
        failure =
            std::string(kSettingsEntry) + " in " + kSystemArchive + " is neither UTF-8 nor Shift-JIS text";
    Vaskel::SAppGlobals& globals = Vaskel::appGlobals();
    SStartupSettings settings;
    if (failure.empty()) parseStartupSettings(settingsText, globals.codePage, settings, failure);
    if (!failure.empty()) {
        Vurne::wipeArchiveKey(key);
        instanceLock.release();
        return failSettings(failure);
    }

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
    const int exitStatus = releaseApplication();

    gameRecord->release();
    for (Vaskel::SPendingMount& mount : globals.pendingMounts)
        Vurne::wipeArchiveKey(mount.key.data(), mount.key.size());
    globals.pendingMounts.clear();
    instanceLock.release();
    return exitStatus;
}

}  // namespace

}  // namespace Game
