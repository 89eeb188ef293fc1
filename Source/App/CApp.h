#pragma once
// CApp: the single application object, reached through CApp::instance. It
// owns the middleware core and every interface taken from it, the script
// host, the font pool, the registered tasks and the task stack, the null
// input devices, the system settings, the screen target and screen sprite
// used for fades and captures, the frame timing, the physics worlds, the
// sound-group manager and the surface registry.
//
// The main loop (run) pumps the core's messages and runs one frame on
// every idle turn. Requests of the scripts are recorded here and carried
// out by the loop: a task switch at the start of the next frame, a
// settings change on the next idle turn, a capture at the start of the next
// rendering, a soft reset at the end of the frame.
//
// Shutdown releases in the reverse order of creation; every step skips
// what was never made, so a failed initialization shuts down cleanly.
#include <cstdarg>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "App/CObject.h"
#include "Vurne/CCriticalSection.h"

namespace Vurne {
class ICore;
class IFileSystem;
class IFontLoader;
class IGamepad;
class IInputSystem;
class IKeyboard;
class IMouse;
class IPhysicsWorld;
class IRenderDevice;
class ISoundDevice;
class ITexture;
class ITouch;
}  // namespace Vurne

namespace Vaskel {

class CAppSystemState;
class CFontPool;
class CInitializeCallback;
class CSerializeObject;
class CSoundGroupManager;
class CSprite;
class CSquirrel;
class CTask;
class CTextureWacher;
class INullGamepad;
class INullKeyboard;
class INullMouse;
class INullTexture;
class INullTouch;

class CApp : public CObject {
public:
    using FrameCallback = int (*)();

    // The one application object; null before it is made and after it is gone.
    static CApp* instance;

    CApp(const std::string& windowName, int screenWidth, int screenHeight);
    ~CApp() override;

    // Start-up and end. initialize: 0, or -1 after its message box (none
    // when the core is missing or the player quit the launcher).
    int initialize(CInitializeCallback* hook);
    int shutdown();

    // The main loop: 0 when the message pump ends, -1 when a task cannot be pushed.
    int run();
    int switchTask();
    int update();
    void updateFrameTime();
    void render();
    void drawDebugTexts();
    void fadeoutScreen(uint32_t durationMs, int fill, const uint8_t colour[4], int capture);
    int softReset();

    // Tasks. registerTask takes over the caller's reference.
    int registerTask(CTask* task);
    int pushTask(const std::string& name);
    int terminateTasks();
    void clearTasks();
    CTask* topTask() const { return taskStack.empty() ? nullptr : taskStack.back(); }

    // Physics worlds by id. getPhysicsWorld adds a reference for the caller.
    int createPhysicsWorld(int id);
    int deletePhysicsWorld(int id);
    Vurne::IPhysicsWorld* getPhysicsWorld(int id);

    // "system.dat" in the save folder.
    int saveSystemConfig();
    int loadSystemConfig();

    // Message boxes and texts; formats are the engine's own, never script text.
    int showMessageBox(const std::string& caption, const std::string& text, const int& style);
    void showWarning(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void showError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int setWindowTitle(const std::string& title);
    int drawDebugText(const int position[2], const uint8_t colour[4], const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    // Timing of the current frame, as updateFrameTime leaves it; every
    // tween advances by it. Frames at 60 per second (0..5), and milliseconds
    // (0..83.333336).
    float getFrameStep() const { return frameStep; }
    float getElapsedTime() const { return elapsedMilliseconds; }
    void setFrameTime(float step, float elapsed)
    {
        frameStep = step;
        elapsedMilliseconds = elapsed;
    }

    int soundType = -1;
    Vurne::ICore* core = nullptr;
    Vurne::IRenderDevice* renderDevice = nullptr;
    Vurne::ISoundDevice* soundDevice = nullptr;
    Vurne::IInputSystem* inputSystem = nullptr;
    Vurne::IMouse* mouse = nullptr;
    Vurne::ITouch* touch = nullptr;
    Vurne::IGamepad* gamepad = nullptr;
    Vurne::IFileSystem* fileSystem = nullptr;
    Vurne::IFontLoader* fontLoader = nullptr;
    Vurne::IKeyboard* keyboard = nullptr;
    CSquirrel* scriptHost = nullptr;
    CFontPool* fontPool = nullptr;
    Vurne::CCriticalSection appLock;
    std::string requestedTaskName;
    std::vector<CTask*> taskStack;          // last = top; not counted
    std::map<std::string, CTask*> taskMap;  // one reference each
    int focusFlag = 1;
    std::string startTaskName = "MAIN";
    std::map<std::string, Vurne::ITexture*> resourceMap;  // one reference each
    int cursorKind = 1;                                   // 1 arrow, 7 hand, 0 none
    uint32_t lastClock = 0;
    INullKeyboard* nullKeyboard = nullptr;
    INullMouse* nullMouse = nullptr;
    INullGamepad* nullGamepad = nullptr;
    INullTexture* nullTexture = nullptr;
    INullTouch* nullTouch = nullptr;
    CAppSystemState* systemState = nullptr;
    Vurne::ITexture* screenTarget = nullptr;
    CSprite* screenSprite = nullptr;
    int captureRequest = 0;
    // This frame's debug texts. Scripts draw them while the frame is being
    // updated, before render() clears the target, so they are kept and
    // drawn over the finished frame just before it is shown.
    struct SDebugText {
        int position[2];
        uint8_t colour[4];
        std::string text;
    };
    std::vector<SDebugText> debugTexts;
    float frameStep = 1.0f;
    float elapsedMilliseconds = 0.0f;
    int screenWidth = 0;
    int screenHeight = 0;
    std::map<int, Vurne::IPhysicsWorld*> physicsWorlds;  // one reference each
    FrameCallback frameCallback;
    CSerializeObject* gameSettings = nullptr;  // one reference
    CSoundGroupManager* soundGroupManager = nullptr;
    CTextureWacher* textureWacher = nullptr;
    // The process's exit status: 1 once start-up failed or a script error
    // stopped the game, or when the end finds a save still open that cannot
    // take its file's place or a screenshot or sound capture that cannot be
    // written; the player's quitting leaves it 0.
    int exitStatus = 0;

private:
    // Names the failed step on standard error, marks the exit status, -1.
    int failStartup(const std::string& step);
    int failInitialization(int errorCode);
    // A start-up step that refused and has printed its reason: that line is
    // the whole report. Marks the exit status, shows the player's box where
    // a desktop shows one (it is not printed again without one), -1.
    int refuseStartup(int errorCode);
    void showBox(int style, const char* format, va_list arguments);
    int createSoundDevice();
    void setWindowedScreenMode(int fullScreen);
    int createScreenSprite();
    void releaseInterfaces();
};

// Builds the application object (releasing an earlier one) and initializes it.
int createApp(int width, int height, const std::string& windowName, CInitializeCallback* hook);

// Four floats truncated toward zero.
void toIntRect(const float in[4], int out[4]);

}  // namespace Vaskel
