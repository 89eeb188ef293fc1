/*
 * Runs the application from start to end: createApp builds the single CApp and initialize makes
 * the core, devices and main task; run then pumps messages and, when none waits, makes a frame by
 * switching the task, updating and rendering; shutdown takes it all down, the core last. Tasks are
 * owned by taskMap and ordered by taskStack, whose top gets input and is drawn. Scripts, fonts,
 * registries and the screen sprite are reached through CAppSubsystems::installed, which may be
 * null. Start-up failures return -1, most of them after a line on standard error and a box.
 */
#include "App/CApp.h"

#include <cstdio>
#include <cstring>

#include "App/AppGlobals.h"
#include "App/CAppSubsystems.h"
#include "App/CAppSystemState.h"
#include "App/CInitializeCallback.h"
#include "App/CSerializeObject.h"
#include "App/CTask.h"
#include "App/CTaskMain.h"
#include "App/FileReplacement.h"
#include "App/INullGamepad.h"
#include "App/INullKeyboard.h"
#include "App/INullMouse.h"
#include "App/INullTexture.h"
#include "App/INullTouch.h"
#include "App/ObjectRelease.h"
#include "App/SystemConfigFile.h"
#include "Platform/MessageBox.h"
#include "Platform/Messages.h"
#include "Platform/StopSignals.h"
#include "Vurne/CAutoLock.h"
#include "Vurne/ICore.h"
#include "Vurne/IFileSystem.h"
#include "Vurne/IFontLoader.h"
#include "Vurne/IGamepad.h"
#include "Vurne/IInputSystem.h"
#include "Vurne/IKeyboard.h"
#include "Vurne/IMouse.h"
#include "Vurne/IPhysicsWorld.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ISoundDevice.h"
#include "Vurne/ITexture.h"
#include "Vurne/ITouch.h"

namespace Vaskel {

CApp* CApp::instance = nullptr;
// Null until a set of subsystems is installed; the code here checks it before use and leaves those
// steps out without one.
CAppSubsystems* CAppSubsystems::installed = nullptr;

namespace {

// These numbers are shown to the player in the error box. initializationStep has a phrase for each
// of them, so a new code needs a case there to be named in the log.
constexpr int kErrorFileSystem = 127;
constexpr int kErrorFontLoader = 128;
constexpr int kErrorCoreInitialize = 144;
constexpr int kErrorInputSystem = 174;
constexpr int kErrorMouse = 175;
constexpr int kErrorKeyboard = 176;
constexpr int kErrorGamepad = 177;
constexpr int kErrorTouch = 178;
constexpr int kErrorScreenTarget = 242;

// One step is a frame at 60 per second: 16.67 ms * 0.06 gives 1.0. The two limits below describe
// the same longest frame, as 83.33 ms * 0.06 gives 5.0.
constexpr float kFrameStepPerMs = 0.060000002f;
constexpr float kMaxFrameStep = 5.0f;
constexpr float kMaxElapsedMs = 83.333336f;
// Seconds for one frame at 60 per second. run() passes this fixed value whatever time the frame
// really took, so physics slows down with the frame rate.
constexpr float kPhysicsStep = 0.016666668f;
constexpr float kPhysicsWorldParameter = 0.8f;
constexpr uint32_t kOpaqueBlack = 0xff000000u;
constexpr int kCursorArrow = 1;

// Both texts must keep exactly one %d, since the callers pass the error code as the only argument.
const char* initializeErrorFormat()
{
    return appGlobals().englishText ? "Application failed to initialize.\nError code: %d"
                                    : "アプリケーションの初期化に失敗しました\nエラーコード：%d";
}

const char* deviceErrorText()
{
    return appGlobals().englishText ? "Cannot create Direct3D device.\nPossible causes:\n\n- Your display "
                                      "mode does not support full "
                                      "color.\n- Your graphics card does not support DirectX 9.0c.\n- Your "
                                      "graphics drivers are corrupt "
                                      "or out of date."
                                    : "Direct3Dデバイスを作成できません。\n以下の理由が考えられます。\n\n・デ"
                                      "ィスプレイモードがフルカラーに"
                                      "対応していない\n・ご使用のグラフィックボードがDirectX11に対応していな"
                                      "い.\n・グラフィックドライバが古い、"
                                      "または異常がある";
}

const char* soundErrorText()
{
    return appGlobals().englishText ? "XAudio2 failed to initialize.\nPlease check that your audio device is "
                                      "connected and its drivers are "
                                      "up to date."
                                    : "XAudio2の初期化に失敗しました。\n以下の理由が考えられます。\n\n・サウ"
                                      "ンドデバイスが正常に接続されていない\n"
                                      "・サウンドデバイスのドライバに異常がある";
}

// The start-up step behind each error code, for the developer's line.
const char* initializationStep(int errorCode)
{
    switch (errorCode) {
        case kErrorFileSystem:
            return "the file system could not be made";
        case kErrorFontLoader:
            return "the font loader could not be made";
        case kErrorCoreInitialize:
            return "the window and core could not be initialized";
        case kErrorInputSystem:
            return "the input system could not be made";
        case kErrorMouse:
            return "the mouse could not be opened";
        case kErrorKeyboard:
            return "the keyboard could not be opened";
        case kErrorGamepad:
            return "the gamepad could not be opened";
        case kErrorTouch:
            return "the touch device could not be opened";
        case kErrorScreenTarget:
            return "the screen render target could not be made";
        default:
            return "a start-up step failed";
    }
}

// The callback a new CApp starts with, so that run() can call frameCallback without a check for
// null.
int noFrameCallback()
{
    return 0;
}

// Gives back one reference and clears the pointer, so a null pointer is passed over and a second
// call does nothing. Shutdown relies on this when start-up stopped halfway and left some members
// null.
template <class T>
void releaseInterface(T*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

// The screen sprite's texture, for captures and fills.
Vurne::ITexture* screenTexture(CApp& app)
{
    CAppSubsystems* parts = CAppSubsystems::installed;
    return parts ? parts->screenTexture(app) : nullptr;
}

}  // namespace

CApp::CApp(const std::string& windowName, int width, int height)
    : CObject(windowName), screenWidth(width), screenHeight(height), frameCallback(noFrameCallback)
{
    if (CAppSubsystems* parts = CAppSubsystems::installed) parts->makeRegistries(*this);
    systemState = new CAppSystemState(width, height);
    systemState->applyPresetConfig(2);
}

CApp::~CApp()
{
    // Shutdown runs only when a core was made; what the constructor built
    // is freed here in every case.
    releaseObject(systemState);
    releaseObject(gameSettings);
    if (CAppSubsystems* parts = CAppSubsystems::installed) parts->freeRegistries(*this);
    // Cleared only while it still names this object: createApp empties it before it releases the
    // previous application, and a newer one must not be lost here.
    if (instance == this) instance = nullptr;
}

// Replaces any application made before and returns the result of initialize. The new object stays
// in CApp::instance even when that fails, so its exit status can still be read and what it made
// can still be shut down.
int createApp(int width, int height, const std::string& windowName, CInitializeCallback* hook)
{
    if (CApp::instance) {
        CApp* previous = CApp::instance;
        CApp::instance = nullptr;
        previous->release();
    }
    CApp::instance = new CApp(windowName, width, height);
    return CApp::instance->initialize(hook);
}

// Cuts the fraction off towards zero and does not round: 3.9 becomes 3 and -0.5 becomes 0.
void toIntRect(const float in[4], int out[4])
{
    for (int i = 0; i < 4; ++i) out[i] = static_cast<int>(in[i]);
}

// Writes the reason to standard error, sets the failure status that shutdown also looks at, and
// returns -1 for the caller to pass on. It shows no box.
int CApp::failStartup(const std::string& step)
{
    std::fprintf(stderr, "vaskel: the game cannot start: %s\n", step.c_str());
    std::fflush(stderr);
    exitStatus = 1;
    return -1;
}

// The line is written and flushed before the box goes up, so the reason is in the log while the
// box still waits for an answer.
int CApp::failInitialization(int errorCode)
{
    failStartup(std::string(initializationStep(errorCode)) + " (error code " + std::to_string(errorCode) +
                ")");
    showError(initializeErrorFormat(), errorCode);
    return -1;
}

// For failures of the core, which gives its own reason: no line is written here. A box is shown
// only for a code other than 0 and when something can present it.
int CApp::refuseStartup(int errorCode)
{
    exitStatus = 1;
    if (errorCode != 0 && Platform::hasMessageBoxPresenter()) showError(initializeErrorFormat(), errorCode);
    return -1;
}

// Returns 0, or -1 at the first step that fails. Nothing is undone on failure: what was made so
// far stays in the members until shutdown releases it. The order matters, as later steps use the
// objects of earlier ones.
int CApp::initialize(CInitializeCallback* hook)
{
    soundType = appGlobals().soundType;
    CAppSubsystems* parts = CAppSubsystems::installed;
    if (parts) parts->prepareTables();

    core = CreateVurne();
    if (!core) return refuseStartup(0);  // no box: the core names why
    fileSystem = core->CreateFileSystem();
    if (!fileSystem) return failInitialization(kErrorFileSystem);
    fontLoader = core->CreateFontLoader();
    if (!fontLoader) return failInitialization(kErrorFontLoader);
    // The hook runs with the core, file system and font loader made, but before the settings are
    // read and the window is set up. Its result of 0 ends start-up without a line, a box or a
    // failure status.
    if (hook && hook->onInitialize(core) == 0) return -1;

    systemState->startTime = core->GetTime();
    loadSystemConfig();
    // Without stored user settings the size given to the constructor is used in place of the
    // preset's.
    if (!systemState->userSettingExists) {
        systemState->width = screenWidth;
        systemState->height = screenHeight;
    }

    core->SetWindowName(getName().c_str());
    // The window takes the application's own size, while the screen mode below takes the size from
    // the settings; the two may differ.
    core->SetWindowSize(screenWidth, screenHeight);
    core->SetScreenMode(systemState->width, systemState->height, 0, systemState->fixedAspect);
    core->SetMultiSample(systemState->antiAliasType);
    if (core->Initialize() < 0) return refuseStartup(kErrorCoreInitialize);

    // Mounted in the order they were queued. An archive without a key is passed a null key and a
    // length of 0.
    for (const SPendingMount& mount : appGlobals().pendingMounts) {
        const uint32_t keyLength = static_cast<uint32_t>(mount.key.size());
        fileSystem->Mount(mount.name.c_str(), mount.key.empty() ? nullptr : mount.key.data(), &keyLength);
    }
    // The keys are needed until Mount has had them. They are overwritten before the list is
    // cleared, since clearing alone would give the memory back with the key bytes still in it.
    for (SPendingMount& mount : appGlobals().pendingMounts) std::fill(mount.key.begin(), mount.key.end(), 0);
    appGlobals().pendingMounts.clear();

    renderDevice = core->CreateRenderDevice();
    if (!renderDevice) {
        failStartup("the graphics device could not be made");
        showError("%s", deviceErrorText());
        return -1;
    }

    inputSystem = core->CreateInputSystem();
    if (!inputSystem) return failInitialization(kErrorInputSystem);
    // Each device is stored in its member before it is tested, so those obtained before a failure
    // are released at shutdown.
    if (!(mouse = inputSystem->GetMouse())) return failInitialization(kErrorMouse);
    if (!(keyboard = inputSystem->GetKeyboard())) return failInitialization(kErrorKeyboard);
    if (!(gamepad = inputSystem->GetGamepad())) return failInitialization(kErrorGamepad);
    if (!(touch = inputSystem->GetTouch())) return failInitialization(kErrorTouch);

    if (createSoundDevice() < 0) return -1;

    if (parts) parts->makeScriptHostAndFonts(*this);

    nullKeyboard = new INullKeyboard();
    nullMouse = new INullMouse();
    nullGamepad = new INullGamepad();
    nullTexture = new INullTexture();
    nullTouch = new INullTouch();

    taskMap.clear();
    taskStack.clear();
    core->Enable(1);
    systemState->apply(*core);
    // The map takes over the new task's reference. run() looks up its start task by name in this
    // map, so tasks must be registered before it is called.
    registerTask(new CTaskMain());

    screenTarget = renderDevice->CreateRenderTexture(screenWidth, screenHeight, 2, 0, 0, 0);
    if (!screenTarget) return failInitialization(kErrorScreenTarget);
    createScreenSprite();
    // The clock starts after the loading above, which would otherwise count as part of the first
    // frame's time.
    lastClock = core->GetTime();
    return 0;
}

// A missing device ends start-up after its box, which leaves full screen
// first so that it can be seen. A device without an output is no reason to
// stop the player: the game goes on silently and only the log says why.
int CApp::createSoundDevice()
{
    soundDevice = core->CreateSoundDevice(soundType);
    if (!soundDevice) {
        if (systemState->fullScreen) setWindowedScreenMode(0);
        failStartup("the sound system could not be made");
        showError("%s", soundErrorText());
        return -1;
    }
    if (soundDevice->hasPlaybackDevice() == 0) {
        // One line, with the reason when the sound system gives one.
        const char* reason = soundDevice->getPlaybackFailure();
        const bool hasReason = reason && *reason;
        // With the reason "busy" the line reads "could not be opened (busy). The game goes on";
        // without one the three pieces are empty and the full stop follows "opened" directly.
        std::fprintf(stderr,
                     "vaskel: The audio device could not be opened%s%s%s. The game goes on without sound.\n",
                     hasReason ? " (" : "", hasReason ? reason : "", hasReason ? ")" : "");
        std::fflush(stderr);
    }
    return 0;
}

// Takes the size and aspect from the settings and only the full screen choice from the caller. Any
// result other than 0 from SetScreenMode is followed by a reset of the screen.
void CApp::setWindowedScreenMode(int fullScreen)
{
    if (core->SetScreenMode(systemState->width, systemState->height, fullScreen, systemState->fixedAspect) !=
        0)
        core->ResetScreen();
}

// Called once screenTarget exists; shutdown goes the other way and frees the sprite before the
// target.
int CApp::createScreenSprite()
{
    if (CAppSubsystems* parts = CAppSubsystems::installed) parts->makeScreenSprite(*this);
    return 0;
}

// Ends the run in the reverse direction of initialize: saves first, then tasks, scripts,
// resources, devices and the core. Without a core it returns at once, which covers both a start-up
// that never made one and a second call. The result is 0 even when something failed; failures are
// told through exitStatus.
int CApp::shutdown()
{
    Vurne::CAutoLock lock(appLock);
    if (!core) return 0;
    // Saves still open are finished now, unless the game ends with a
    // failure status: then each holds only a part. A save that cannot take
    // its file's place makes the end a failure too.
    if (exitStatus != 0 || Platform::IsGameStopped())
        discardOpenSaves();
    else if (!finishOpenSaves())
        exitStatus = 1;
    // All tasks are told to terminate while the script host still exists; their references are
    // given back only after it is freed.
    for (auto& [name, task] : taskMap) task->terminate();
    CAppSubsystems* parts = CAppSubsystems::installed;
    if (parts) parts->freeScriptHost(*this);
    clearTasks();
    for (auto& [name, texture] : resourceMap) releaseInterface(texture);
    resourceMap.clear();
    releaseObject(systemState);
    releaseObject(gameSettings);
    if (parts) parts->freeScreenSprite(*this);
    releaseInterface(screenTarget);
    if (parts) parts->freeFontPool(*this);
    releaseInterfaces();
    deleteObject(nullKeyboard);
    deleteObject(nullMouse);
    deleteObject(nullGamepad);
    deleteObject(nullTexture);
    deleteObject(nullTouch);
    // The worlds were made by the core, so they are released before it is terminated.
    for (auto& [id, world] : physicsWorlds) releaseInterface(world);
    physicsWorlds.clear();
    if (parts) parts->freeRegistries(*this);
    core->Terminate();
    ReleaseVurne(core);
    // Marks the application as shut down: the next call returns at the check for a core.
    core = nullptr;
    // The last frame and the sound capture that the run's settings asked
    // for are written by now. One that could not be written makes the end a
    // failure, so that a harness that checks the status never takes an
    // earlier run's file for this run's.
    if (VurneRecordingFailed()) exitStatus = 1;
    return 0;
}

// The four devices go before the input system that handed them out. Members that start-up never
// filled are null and passed over.
void CApp::releaseInterfaces()
{
    releaseInterface(gamepad);
    releaseInterface(keyboard);
    releaseInterface(mouse);
    releaseInterface(touch);
    releaseInterface(inputSystem);
    releaseInterface(soundDevice);
    releaseInterface(renderDevice);
    releaseInterface(fileSystem);
    releaseInterface(fontLoader);
}

// Takes over the caller's reference in either case, so the caller must not release the task
// afterwards. The result is 0 for a taken name too.
int CApp::registerTask(CTask* task)
{
    Vurne::CAutoLock lock(appLock);
    if (!taskMap.emplace(task->getName(), task).second) {
        // A taken name keeps its first task; the caller's reference is given back.
        task->release();
    }
    return 0;
}

// Puts a registered task on top of the stack and begins it. A task already on the stack is left
// where it is, neither moved up nor begun again, and the result is 0. An unknown name gives -1.
// The task is pushed before begin() is called, so it stays on the stack even if begin() fails.
int CApp::pushTask(const std::string& name)
{
    Vurne::CAutoLock lock(appLock);
    for (const CTask* task : taskStack)
        if (task->getName() == name) return 0;
    const auto it = taskMap.find(name);
    if (it == taskMap.end()) return -1;
    taskStack.push_back(it->second);
    return it->second->begin();
}

// The tasks stay registered and on the stack; only clearTasks removes them.
int CApp::terminateTasks()
{
    Vurne::CAutoLock lock(appLock);
    for (auto& [name, task] : taskMap) task->terminate();
    return 0;
}

// The stack holds the map's pointers without references of its own, so each task is released once,
// through the map. Both containers are then emptied, as their pointers may no longer be valid.
void CApp::clearTasks()
{
    for (auto& [name, task] : taskMap) task->release();
    taskStack.clear();
    taskMap.clear();
}

// Gives -1 only for an id in use. When no core exists or no world could be made the result is
// still 0, nothing is stored, and getPhysicsWorld returns null for that id.
int CApp::createPhysicsWorld(int id)
{
    if (physicsWorlds.count(id) != 0) return -1;
    Vurne::IPhysicsWorld* world = core ? core->CreatePhysicsWorld() : nullptr;
    if (world) {
        world->SetParameter(kPhysicsWorldParameter);
        physicsWorlds.emplace(id, world);
    }
    return 0;
}

// Gives back only the map's reference: a caller that got the world from getPhysicsWorld still
// holds its own. The id can be used again at once.
int CApp::deletePhysicsWorld(int id)
{
    const auto it = physicsWorlds.find(id);
    if (it == physicsWorlds.end()) return -1;
    it->second->Release();
    physicsWorlds.erase(it);
    return 0;
}

// Adds a reference for the caller, who must release it; null for an unknown id.
Vurne::IPhysicsWorld* CApp::getPhysicsWorld(int id)
{
    const auto it = physicsWorlds.find(id);
    if (it == physicsWorlds.end()) return nullptr;
    it->second->AddRef();
    return it->second;
}

// The path is put together from the global values at each call, so a changed save path root takes
// effect at the next save or load.
int CApp::saveSystemConfig()
{
    const std::string path = systemConfigPath(appGlobals().savePathRoot, appGlobals().systemSettingsFileName);
    return saveSystemConfigFile(path, *systemState, gameSettings);
}

// Needs systemState and is called by initialize before the screen mode is set, which uses the
// values read here.
int CApp::loadSystemConfig()
{
    const std::string path = systemConfigPath(appGlobals().savePathRoot, appGlobals().systemSettingsFileName);
    return loadSystemConfigFile(path, *systemState, gameSettings, core);
}

// The box may have taken the focus, so the game's window is made active again before the answer is
// returned. Before a core exists the window is null.
int CApp::showMessageBox(const std::string& caption, const std::string& text, const int& style)
{
    Platform::WindowHandle window = core ? core->GetWindowHandle() : nullptr;
    const int answer = Platform::messageBox(window, text, caption, static_cast<unsigned>(style));
    Platform::SetActiveWindow(window);
    Platform::SetForegroundWindow(window);
    return answer;
}

// Text longer than 65535 bytes is cut. The argument list is used up here, and the caller that
// started it must end it.
void CApp::showBox(int style, const char* format, va_list arguments)
{
    std::vector<char> buffer(65536, '\0');
    std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
    Platform::messageBox(core ? core->GetWindowHandle() : nullptr, buffer.data(), getName(),
                         static_cast<unsigned>(style));
}

void CApp::showWarning(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    showBox(static_cast<int>(Platform::MB_ICONWARNING), format, arguments);
    va_end(arguments);
}

// The format is expanded like printf, so ready-made text has to be passed through "%s", as the
// device and sound errors are; a percent sign in it would otherwise be taken as a conversion.
void CApp::showError(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    showBox(static_cast<int>(Platform::MB_ICONERROR), format, arguments);
    va_end(arguments);
}

int CApp::setWindowTitle(const std::string& title)
{
    return Platform::SetWindowText(core ? core->GetWindowHandle() : nullptr, title.c_str()) ? 0 : -1;
}

// Queues a text for the end of the current frame instead of drawing it. Text over 511 bytes is
// cut, and the fourth colour value is replaced by 255, so debug text is always opaque. Returns -1
// without a render device or when the frame's list is full.
int CApp::drawDebugText(const int position[2], const uint8_t colour[4], const char* format, ...)
{
    char text[512] = {};
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    // A script that draws in a loop without yielding cannot grow the list
    // without bound.
    constexpr std::size_t kMaxDebugTextsPerFrame = 1024;
    if (!renderDevice || debugTexts.size() >= kMaxDebugTextsPerFrame) return -1;
    debugTexts.push_back(
        SDebugText{{position[0], position[1]}, {colour[0], colour[1], colour[2], 255}, text});
    return 0;
}

// Emptied after drawing, so a text lasts one frame unless it is queued again.
void CApp::drawDebugTexts()
{
    for (const SDebugText& debugText : debugTexts)
        renderDevice->DrawText(debugText.position, debugText.colour, "appFont", debugText.text.c_str());
    debugTexts.clear();
}

// A positive result from ProcessMessage means there may be more to handle, so it is asked again; 0
// means a frame can be made; a negative one ends the loop with 0. An unknown or failing start task
// or requested task ends it with -1.
int CApp::run()
{
    if (pushTask(startTaskName) < 0) return -1;
    for (int message = core->ProcessMessage(); message >= 0; message = core->ProcessMessage()) {
        if (message > 0) continue;
        // New settings are applied between frames, and messages are pumped again before the next
        // frame.
        if (systemState->applyPending) {
            systemState->apply(*core);
            continue;
        }
        // Switched before the callback and the update, so that a new task gets a whole frame.
        if (switchTask() < 0) return -1;
        frameCallback();
        for (auto& [id, world] : physicsWorlds) world->Step(kPhysicsStep);
        update();
        if (CAppSubsystems* parts = CAppSubsystems::installed) parts->endFrameUpdate(*this);
        render();
        // Done after rendering, when no task is in the middle of its update or drawing.
        if (systemState->softResetRequested) softReset();
    }
    return 0;
}

// Carries out the task change asked for during an earlier frame; with no request it does nothing
// and returns 0.
int CApp::switchTask()
{
    if (requestedTaskName.empty()) return 0;
    const std::string name = std::move(requestedTaskName);
    // Emptied before the push, so that a request made by the new task's begin() is kept for the
    // next frame.
    requestedTaskName.clear();
    if (pushTask(name) < 0) return -1;
    cursorKind = 0;
    return 0;
}

// Measures the frame, lets the top task read input and run, then deals with the cursor and the
// screen sprite. When the task's run fails, it returns -1 before those last steps.
int CApp::update()
{
    // Remembers the cursor last sent to the window, so a message is posted only when the kind
    // changes.
    static int lastPostedCursorKind = 0;
    updateFrameTime();
    CTask* task = topTask();
    if (task) {
        task->updateInput();
        if (task->run() < 0) return -1;
    }
    Platform::WindowHandle window = core->GetWindowHandle();
    if (cursorKind != lastPostedCursorKind)
        Platform::PostMessage(window, Platform::WM_SETCURSOR, static_cast<uintptr_t>(cursorKind), 0);
    lastPostedCursorKind = cursorKind;
    // Back to the arrow for the next frame: a task that wants another cursor has to set it again
    // in each frame.
    cursorKind = kCursorArrow;
    // Until the window has been active once, the next frame starts with cursor kind 0 instead of
    // the arrow.
    if (focusFlag == 0) {
        if (window && Platform::GetActiveWindow() == window)
            focusFlag = 1;
        else
            cursorKind = 0;
    }
    if (CAppSubsystems* parts = CAppSubsystems::installed) parts->updateScreenSprite(*this);
    return 0;
}

// Sets the frame's length as a step count and in milliseconds, both limited so that a long pause
// does not make things jump. After 20 ms they are 1.2 and 20; after 200 ms the step of 12 is cut
// to 5 and the time to 83.33.
void CApp::updateFrameTime()
{
    const uint32_t first = core->GetTime();
    float step = static_cast<float>(first - lastClock) * kFrameStepPerMs;
    const uint32_t second = core->GetTime();
    float elapsed = static_cast<float>(second - lastClock);
    step = step < 0.0f ? 0.0f : (step > kMaxFrameStep ? kMaxFrameStep : step);
    elapsed = elapsed < 0.0f ? 0.0f : (elapsed > kMaxElapsedMs ? kMaxElapsedMs : elapsed);
    setFrameTime(step, elapsed);
    lastClock = core->GetTime();
}

// When the scene cannot begin, the queued debug texts are dropped so that they do not pile up,
// while a waiting capture request stays set for the next frame that does begin.
void CApp::render()
{
    if (renderDevice->BeginScene() < 0) {
        debugTexts.clear();
        return;
    }
    // The copy has to come before Clear, which would wipe the picture it is meant to keep.
    if (captureRequest) {
        renderDevice->CopyRenderTarget(nullptr, screenTexture(*this), 0);
        captureRequest = 0;
    }
    const uint32_t black = kOpaqueBlack;
    renderDevice->Clear(1, &black);
    if (CTask* task = topTask()) {
        // Only the task on top of the stack is drawn; those below it are not.
        task->updateWorldMatrix();
        task->buildDrawLists();
        task->render();
        task->updateObjects();
    }
    // Drawn after the task so that the fade covers it; the debug texts come later and stay
    // readable on top.
    if (CAppSubsystems* parts = CAppSubsystems::installed) parts->drawScreenFade(*this);
    drawDebugTexts();
    renderDevice->Present();
}

// Starts a fade over the screen sprite's texture. A fill colours it now and wins over a capture,
// which is only noted here and made by the next render(). With neither, the texture keeps what it
// holds.
void CApp::fadeoutScreen(uint32_t durationMs, int fill, const uint8_t colour[4], int capture)
{
    if (fill) {
        uint32_t word = 0;
        // The bytes are copied in memory order: on a little-endian machine 0x10, 0x20, 0x30, 0xFF
        // become 0xFF302010.
        std::memcpy(&word, colour, sizeof(word));
        renderDevice->ClearTexture(screenTexture(*this), &word);
    } else if (capture) {
        captureRequest = 1;
    }
    if (CAppSubsystems* parts = CAppSubsystems::installed) parts->startScreenFade(*this, durationMs);
}

// Restarts the game without leaving run(): the device and the script are reset and every
// registered task is ended and cleared, on the stack or not. The stack itself is kept, so the same
// top task begins again.
int CApp::softReset()
{
    Vurne::CAutoLock lock(appLock);
    renderDevice->DeviceReset();
    CAppSubsystems* parts = CAppSubsystems::installed;
    if (parts) parts->restartScript(*this);
    for (auto& [name, task] : taskMap) {
        task->end();
        task->clear();
    }
    if (parts) parts->clearCachesAndScreenFade(*this);
    cursorKind = kCursorArrow;
    if (Platform::ShowCursor(true) > 0) Platform::ShowCursor(false);
    // Cleared before the top task begins, so a reset that begin() asks for is not lost and follows
    // the next frame.
    systemState->softResetRequested = 0;
    if (CTask* task = topTask()) task->begin();
    if (parts) parts->remakeFontPool(*this);
    return 0;
}

}  // namespace Vaskel
