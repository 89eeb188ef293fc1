#pragma once
// CCore: the one ICore. Owns the window back end, the clock and pacer, the
// input devices with the event router and the input script, and the window
// procedure; drains the process's message queue in ProcessMessage.
#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include "Backend/CVideoBackend.h"
#include "Core/CClock.h"
#include "Core/CFramePacer.h"
#include "Core/CInputScript.h"
#include "Input/CEventRouter.h"
#include "Input/CInputDevices.h"
#include "Platform/CMessageQueue.h"
#include "Util/CCoreSettings.h"
#include "Vurne/ICore.h"

namespace Vurne {

class CStreamVoices;
struct SFrameView;
class CSoundDevice;

class CCore final : public TRefCounted<ICore> {
public:
    explicit CCore(CCoreSettings settings);
    ~CCore() override;

    void SetWindowName(const char* utf8Name) override;
    void SetWindowSize(int w, int h) override;
    int SetScreenMode(int w, int h, int full, int fixedAspect) override;
    void SetMultiSample(int samples) override;
    int Initialize() override;

    int ProcessMessage() override;
    void SetWindowProcedure(WindowProcedure procedure) override;
    WindowHandle GetWindowHandle() override;

    uint32_t GetTime() override;
    uint32_t GetSystemTime() override;

    IFileSystem* CreateFileSystem() override;
    IFileSystem* GetFileSystem() override;
    IFontLoader* CreateFontLoader() override;
    IRenderDevice* CreateRenderDevice() override;
    IInputSystem* CreateInputSystem() override;
    ISoundDevice* CreateSoundDevice(int type) override;
    IPhysicsWorld* CreatePhysicsWorld() override;
    IMovie* GetMovieDevice() override;

    void Enable(int enable) override;
    int ChangeScreenMode(int w, int h, int full, int fixedAspect) override;
    int ChangeMultiSample(int samples) override;
    void ResetScreen() override;

    int SetFrameRate(int rate) override;
    const int* GetFrameRate() override;
    float GetDetectedFrameRate() override;
    int IsFullScreen() override;
    const char* GetPlatformName() override;
    void RequestExit() override;
    void SetIcons(int largeIcon, int smallIcon) override;

    void GetSystemInfoText1(char* buffer, int capacity) override;
    void GetSystemInfoText2(char* buffer, int capacity) override;
    void GetSystemInfoText3(char* buffer, int capacity) override;
    void GetSystemInfoText4(char* buffer, int capacity) override;
    void GetSystemInfoText5(char* buffer, int capacity) override;
    void GetSystemInfoText6(char* buffer, int capacity) override;
    void GetSystemInfoText7(char* buffer, int capacity) override;
    void GetSystemInfoText8(char* buffer, int capacity) override;

    void Terminate() override;

    // Called by every presented frame of the render device.
    void framePresented(const SFrameView& frame);

private:
    enum class EState { Created, Running, Terminated };

    int openHeadlessInstead(const SWindowSetup& setup);
    void pumpEvents();
    bool waitForNextFrame();  // true: the frame is due now
    void keepWallClockPace(uint64_t stepMicros);
    void startFrame();
    void dispatch(const Platform::SMessage& message);
    intptr_t defaultProcedure(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    void destroyWindow();
    void syncCursor();
    void saveScreenshot();

    CCoreSettings m_settings;
    EState m_state = EState::Created;
    std::unique_ptr<CVideoBackend> m_backend;
    std::unique_ptr<CClock> m_clock;
    CFramePacer m_pacer;
    CInputDevices m_devices;
    CEventRouter m_router;
    CInputScript m_inputScript;
    uint64_t m_initializedMicros = 0;
    std::chrono::steady_clock::time_point m_wallDeadline;

    std::string m_windowName;
    int m_screenWidth = 640;
    int m_screenHeight = 480;
    SWindowMode m_mode;
    int m_multiSample = 0;
    bool m_enabled = false;
    bool m_windowDestroyed = false;
    bool m_quitReported = false;
    bool m_physicsFailureReported = false;
    WindowProcedure m_procedure = nullptr;
    Platform::SCursorState m_appliedCursor;

    IFileSystem* m_fileSystem = nullptr;  // one reference, held to the end
    // The render devices' way back to the core; cleared when the core ends,
    // so a device that outlives it presents into nothing.
    std::shared_ptr<CCore*> m_presentLink;
    // The sound device that the frame clock and the enable switch reach;
    // cleared by the device when it goes away.
    std::shared_ptr<CSoundDevice*> m_soundLink;
    // Sound made outside the mixer (movies), for the mixer to pull.
    std::shared_ptr<CStreamVoices> m_streamVoices;
    int m_presentedFrames = 0;
    std::deque<uint64_t> m_recentPresents;  // clock micros of the last second's frames
};

}  // namespace Vurne
