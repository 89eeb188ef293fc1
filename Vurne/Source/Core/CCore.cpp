/*
 * Runs the game's main loop and ties the window, clock, input, sound and rendering together. The
 * state moves from Created through Initialize to Running and ends in Terminated. The game calls
 * ProcessMessage over and over; each call pumps events, then delivers one message, starts a frame
 * or reports the quit. Presented frames come back from the render device to framePresented through
 * a shared link, which Terminate clears because devices and movies can outlive the core.
 */
#include "Core/CCore.h"

#include <thread>

#include "Backend/CHeadlessBackend.h"
#include "Core/PhysicsPlugin.h"
#include "Core/SystemInfo.h"
#include "Font/CFontLoader.h"
#include "Input/CInputSystem.h"
#include "Movie/MovieFactory.h"
#include "Platform/CMessageQueue.h"
#include "Platform/StopSignals.h"
#include "Platform/WindowHooks.h"
#include "Sound/CSoundDevice.h"
#include "Sound/CStreamVoices.h"
#include "Util/CoreLog.h"
#include "Util/RecordingFailures.h"
#include "Vurne/FileSystemFactory.h"
#include "Vurne/IFileSystem.h"
#include "Vurne/RenderDeviceFactory.h"

namespace Vurne {

const char* GetVersionText();

namespace {

// Set by CreateVurne and cleared by the destructor. The message queue and cursor state are
// process-wide and reset by each constructor, so two cores would disturb each other.
CCore* g_liveCore = nullptr;

constexpr uint64_t kMicrosPerSecond = 1'000'000;

bool isValidSize(int w, int h)
{
    return w > 0 && h > 0;
}

}  // namespace

// The back end is chosen from m_settings and the clock from the back end, and C++ initializes
// members in the order of their declaration, so the class must declare these three in this order.
CCore::CCore(CCoreSettings settings)
    : m_settings(std::move(settings)),
      m_backend(CreateVideoBackend(m_settings.video() == CCoreSettings::EVideo::Headless,
                                   m_settings.video() == CCoreSettings::EVideo::Sdl,
                                   m_settings.hasDisplay())),
      m_clock(std::make_unique<CClock>(m_backend->hasFrameClock())),
      m_router(m_devices, [this] { return GetTime(); }),
      m_presentLink(std::make_shared<CCore*>(this)),
      m_streamVoices(std::make_shared<CStreamVoices>())
{
    // A new core starts with an empty queue and the cursor shown.
    Platform::CMessageQueue::instance().reset();
    Platform::ResetCursorState();
    m_devices.setHost(m_backend.get());
}

CCore::~CCore()
{
    Terminate();
    if (g_liveCore == this) g_liveCore = nullptr;
}

void CCore::SetWindowName(const char* utf8Name)
{
    m_windowName = utf8Name ? utf8Name : "";
    if (m_state == EState::Running) m_backend->setTitle(m_windowName.c_str());
}

void CCore::SetWindowSize(int w, int h)
{
    // The back buffer keeps its size for the whole run.
    if (m_state == EState::Created && isValidSize(w, h)) {
        m_screenWidth = w;
        m_screenHeight = h;
    }
}

int CCore::SetScreenMode(int w, int h, int full, int fixedAspect)
{
    if (!isValidSize(w, h)) return 0;
    // Kept even if the back end then refuses it, so IsFullScreen and ResetScreen go by the last
    // request of valid size. Outside Running it is only stored, and Initialize opens the window
    // with it.
    m_mode = SWindowMode{w, h, full != 0, fixedAspect != 0};
    if (m_state != EState::Running) return 1;
    return m_backend->applyMode(m_mode) ? 1 : 0;
}

void CCore::SetMultiSample(int samples)
{
    ChangeMultiSample(samples);
}

// Returns 0 on success. The state changes only near the end, so a call that fails leaves the core
// in Created.
int CCore::Initialize()
{
    if (m_state != EState::Created) return ReportFailure("the core was already initialized");
    if (!m_settings.error().empty()) return ReportFailure(m_settings.error());
    if (!m_settings.inputScriptPath().empty()) {
        const std::string error = m_inputScript.load(m_settings.inputScriptPath());
        if (!error.empty()) return ReportFailure("VURNE_INPUT: " + error);
    }
    // Without an accepted SetScreenMode the window takes the size of the back buffer.
    if (!isValidSize(m_mode.width, m_mode.height)) {
        m_mode.width = m_screenWidth;
        m_mode.height = m_screenHeight;
    }

    SWindowSetup setup;
    setup.title = m_windowName;
    setup.screenWidth = m_screenWidth;
    setup.screenHeight = m_screenHeight;
    setup.mode = m_mode;
    // Terminate reads the last frame back from the back end, which has to be told at opening to
    // keep it.
    setup.keepFrames = !m_settings.screenshotPath().empty();
    if (m_backend->open(setup) < 0 && openHeadlessInstead(setup) < 0)
        return ReportFailure(std::string("the ") + m_backend->name() + " window could not be made");

    // Read only now, because the fallback may have replaced the back end.
    const WindowHandle window = m_backend->windowHandle();
    m_router.setWindow(window);
    Platform::SWindowHooks hooks;
    hooks.window = window;
    // The hooks capture this, so Terminate has to remove them before the core goes.
    hooks.defaultProcedure = [this](WindowHandle w, uint32_t message, uintptr_t wParam, intptr_t lParam) {
        return defaultProcedure(w, message, wParam, lParam);
    };
    hooks.setTitle = [this](const char* title) { return m_backend->setTitle(title); };
    hooks.activate = [this] { m_backend->activate(); };
    Platform::InstallWindowHooks(std::move(hooks));
    Platform::SetActiveWindowState(window);

    // Zero point of the input script: replayDue gets the milliseconds passed since here.
    m_initializedMicros = m_clock->nowMicros();
    m_state = EState::Running;
    // After an earlier Enable(0) the window is left unshown until Enable is called again.
    if (m_enabled) m_backend->show(true);
    return 0;
}

int CCore::openHeadlessInstead(const SWindowSetup& setup)
{
    // A display that cannot be opened counts as none, unless SDL was asked for.
    if (m_settings.video() != CCoreSettings::EVideo::Automatic) return -1;
    ReportFailure("no window could be opened on the display; running without one");
    m_backend->close();
    m_backend = std::make_unique<CHeadlessBackend>();
    // The old back end was destroyed by the assignment above, so the devices must be pointed at
    // the new one.
    m_devices.setHost(m_backend.get());
    return m_backend->open(setup);
}

// Returns 1 after delivering one message, 0 when a frame should run and -1 once the game is to
// end. Messages come first: a frame starts, or a quit is reported, only when the queue has nothing
// left to take. When no frame is due the loop turns again, pumping events after each wait.
int CCore::ProcessMessage()
{
    if (m_quitReported) return -1;
    Platform::CMessageQueue& queue = Platform::CMessageQueue::instance();
    for (;;) {
        pumpEvents();
        Platform::SMessage message;
        if (queue.take(message)) {
            dispatch(message);
            return 1;
        }
        if (queue.isQuitPosted()) {
            // Remembered, so later calls return -1 at once without pumping events.
            m_quitReported = true;
            Platform::MarkGameEnding();
            return -1;
        }
        if (waitForNextFrame()) {
            // A stop signal's close request that the game went on from lets the next signal end it.
            Platform::MarkFrameStarted();
            startFrame();
            return 0;
        }
    }
}

void CCore::pumpEvents()
{
    if (m_state != EState::Running) return;
    m_backend->pumpEvents(m_router);
    // Ctrl+C, SIGTERM and SIGHUP ask the game to end as the close button does.
    if (Platform::TakeStopRequest() != 0) m_router.closeRequested();
    if (!m_inputScript.isFinished()) {
        m_inputScript.replayDue((m_clock->nowMicros() - m_initializedMicros) / 1000u, m_router);
    }
    syncCursor();
}

// True when a frame is due. False means that time has passed or events may have come, and the
// caller must pump and ask again.
bool CCore::waitForNextFrame()
{
    const uint64_t now = m_clock->nowMicros();
    if (m_clock->isTestClock() || m_pacer.isDue(now)) return true;
    if (m_clock->isFrameClock()) {
        // Headless: time jumps to the deadline; the next turn delivers what
        // became due by then and starts the frame. A run without a frame
        // limit is the game without a screen and keeps the wall-clock pace;
        // a limited run (tests, tools) goes as fast as it can.
        const uint64_t step = m_pacer.deadline() - now;
        m_clock->advanceTo(m_pacer.deadline());
        if (m_settings.frameLimit() == 0) keepWallClockPace(step);
        return false;
    }
    // Relies on isDue having been false: with a deadline before now this unsigned difference would
    // wrap to a huge wait.
    const uint64_t wait = m_pacer.deadline() - now;
    // Rounded up to whole milliseconds: 16,667 µs waits 17 ms, and 1 µs waits 1 ms instead of 0,
    // which would spin until the deadline.
    m_backend->waitForEvents(static_cast<int>((wait + 999u) / 1000u));
    return false;
}

void CCore::keepWallClockPace(uint64_t stepMicros)
{
    const auto now = std::chrono::steady_clock::now();
    const auto step = std::chrono::microseconds(stepMicros);
    // More than a step behind (a slow frame): start a new cadence.
    if (m_wallDeadline + step < now) m_wallDeadline = now;
    // Counted from the previous deadline, not from now, so small delays do not add up. With a step
    // of 16 ms and a deadline at 100, a call at 110 sleeps until 116; a call at 120 is more than a
    // step late and sleeps until 136.
    m_wallDeadline += step;
    std::this_thread::sleep_until(m_wallDeadline);
}

void CCore::startFrame()
{
    m_pacer.frameStarted(m_clock->nowMicros());
    m_devices.endFrame(GetTime());
    // The link is empty until a sound device is made, and the pointer inside it can be null too,
    // so both are tested.
    if (m_soundLink && *m_soundLink) (*m_soundLink)->frameClockReached(m_clock->nowMicros());
}

void CCore::dispatch(const Platform::SMessage& message)
{
    // The game's procedure replaces the default one. WM_CLOSE then destroys the window only if the
    // procedure passes it on to the default procedure, which the window hooks offer.
    if (m_procedure) {
        m_procedure(message.window, message.message, message.wParam, message.lParam);
    } else {
        defaultProcedure(message.window, message.message, message.wParam, message.lParam);
    }
}

intptr_t CCore::defaultProcedure(WindowHandle, uint32_t message, uintptr_t, intptr_t)
{
    if (message == Platform::WM_CLOSE) destroyWindow();
    return 0;
}

void CCore::destroyWindow()
{
    if (m_windowDestroyed) return;
    // Set before WM_DESTROY is sent, so a further WM_CLOSE handled inside the procedure returns
    // above. From here GetWindowHandle answers null.
    m_windowDestroyed = true;
    // Fetched before the window goes, since WM_DESTROY still has to name it.
    const WindowHandle window = m_backend->windowHandle();
    m_backend->destroyWindow();
    // Sent, not posted: the window procedure hears of it before anything else.
    if (m_procedure) m_procedure(window, Platform::WM_DESTROY, 0, 0);
}

void CCore::syncCursor()
{
    const Platform::SCursorState cursor = Platform::GetCursorState();
    // This runs on every pump, so the back end is called only when the count or the shape has
    // changed.
    if (cursor.displayCount == m_appliedCursor.displayCount && cursor.shape == m_appliedCursor.shape) return;
    m_appliedCursor = cursor;
    m_backend->applyCursor(cursor);
}

void CCore::SetWindowProcedure(WindowProcedure procedure)
{
    m_procedure = procedure;
}

WindowHandle CCore::GetWindowHandle()
{
    return m_windowDestroyed ? nullptr : m_backend->windowHandle();
}

uint32_t CCore::GetTime()
{
    return m_clock->nowMilliseconds();
}

uint32_t CCore::GetSystemTime()
{
    return m_clock->nowMilliseconds();
}

IFileSystem* CCore::CreateFileSystem()
{
    // The core has one file system; a second request shares it.
    if (!m_fileSystem) m_fileSystem = CreatePlainFileSystem();
    if (!m_fileSystem) return nullptr;
    // This reference belongs to the caller; the core keeps its own until Terminate.
    m_fileSystem->AddRef();
    return m_fileSystem;
}

IFileSystem* CCore::GetFileSystem()
{
    // Adds no reference, and is null until CreateFileSystem has been called.
    return m_fileSystem;
}

IFontLoader* CCore::CreateFontLoader()
{
    return new CFontLoader(m_fileSystem);
}

IRenderDevice* CCore::CreateRenderDevice()
{
    if (m_state != EState::Running) return nullptr;
    // The device holds the link and not this, so a frame presented after Terminate is dropped
    // instead of reaching a core that is gone.
    std::shared_ptr<CCore*> link = m_presentLink;
    return CreateCpuRenderDevice(m_screenWidth, m_screenHeight, m_fileSystem,
                                 [link](const SFrameView& frame) {
                                     if (*link) (*link)->framePresented(frame);
                                 });
}

IInputSystem* CCore::CreateInputSystem()
{
    return new CInputSystem(m_devices);
}

// Every back-end type gets the one software mixer. Headless cores (or
// VURNE_AUDIO=headless) pull it by the frame clock; otherwise SDL plays it,
// and without an audio output the frame clock drains it.
ISoundDevice* CCore::CreateSoundDevice(int)
{
    const bool headless = m_backend->hasFrameClock() || m_settings.audio() == CCoreSettings::EAudio::Headless;
    auto* device = new CSoundDevice(headless ? CSoundDevice::EOutput::FrameClock : CSoundDevice::EOutput::Sdl,
                                    m_fileSystem, m_settings.audioCapturePath());
    // The core serves the newest sound device only. The old link is nulled before it is replaced,
    // so holders of it no longer reach the earlier device.
    if (m_soundLink) *m_soundLink = nullptr;
    m_soundLink = std::make_shared<CSoundDevice*>(device);
    device->setCoreLink(m_soundLink);
    device->setStreamVoices(m_streamVoices);
    // Enable reaches only a device that exists when it is called, so a new one is given the
    // current state here.
    device->setEnabled(m_enabled);
    return device;
}

// The world comes from the physics plugin; a game whose plugin is missing
// runs on without worlds, and says why once.
IPhysicsWorld* CCore::CreatePhysicsWorld()
{
    std::string failure;
    IPhysicsWorld* world = CreatePluginPhysicsWorld(failure);
    if (!world && !m_physicsFailureReported) {
        m_physicsFailureReported = true;
        ReportFailure(failure);
    }
    return world;
}

IMovie* CCore::GetMovieDevice()
{
    SMovieServices services;
    // A movie may outlive the core: its clock then stands at the last time read.
    services.clock = [link = m_presentLink, last = uint32_t{0}]() mutable {
        if (*link) last = (*link)->GetTime();
        return last;
    };
    services.fileSystem = m_fileSystem;
    // The same object goes to every sound device, so movie and device share it in whichever order
    // they are made.
    services.voices = m_streamVoices;
    return CreateMovie(services);
}

void CCore::Enable(int enable)
{
    m_enabled = enable != 0;
    m_router.setEnabled(m_enabled);
    if (m_soundLink && *m_soundLink) (*m_soundLink)->setEnabled(m_enabled);
    // Before Initialize only the flag is kept, and Initialize reads it; a destroyed window is not
    // shown again.
    if (m_state == EState::Running && !m_windowDestroyed) m_backend->show(m_enabled);
}

int CCore::ChangeScreenMode(int w, int h, int full, int fixedAspect)
{
    return SetScreenMode(w, h, full, fixedAspect);
}

int CCore::ChangeMultiSample(int samples)
{
    if (samples < 0 || samples > 16) return 0;
    m_multiSample = samples;
    return 1;
}

void CCore::ResetScreen()
{
    if (m_state == EState::Running && !m_windowDestroyed) m_backend->applyMode(m_mode);
}

int CCore::SetFrameRate(int rate)
{
    // Here 0 is success and -1 a refusal, while SetScreenMode and ChangeMultiSample answer 1 for
    // success and 0 for a refusal.
    return m_pacer.setRate(rate) ? 0 : -1;
}

const int* CCore::GetFrameRate()
{
    return m_pacer.rate();
}

float CCore::GetDetectedFrameRate()
{
    const uint64_t now = m_clock->nowMicros();
    // Leaves the frames presented within the last second, and their count is the rate. At
    // 5,000,000 µs a frame from 4,000,000 is dropped and one from 4,000,001 counts.
    while (!m_recentPresents.empty() && m_recentPresents.front() + kMicrosPerSecond <= now)
        m_recentPresents.pop_front();
    return static_cast<float>(m_recentPresents.size());
}

int CCore::IsFullScreen()
{
    return m_mode.fullScreen ? 1 : 0;
}

const char* CCore::GetPlatformName()
{
    return "Linux";
}

void CCore::RequestExit()
{
    // Posted like any other message, so the game's procedure gets it from a later ProcessMessage
    // and may decline to close.
    Platform::PostMessage(m_backend->windowHandle(), Platform::WM_CLOSE, 0, 0);
}

void CCore::SetIcons(int, int) {}

void CCore::GetSystemInfoText1(char* buffer, int capacity)
{
    CopyInfoText(OperatingSystemText(), buffer, capacity);
}
void CCore::GetSystemInfoText2(char* buffer, int capacity)
{
    CopyInfoText(ProcessorText(), buffer, capacity);
}
void CCore::GetSystemInfoText3(char* buffer, int capacity)
{
    CopyInfoText(MemoryText(), buffer, capacity);
}
void CCore::GetSystemInfoText4(char* buffer, int capacity)
{
    CopyInfoText("Renderer: CPU, 2D", buffer, capacity);
}
void CCore::GetSystemInfoText5(char* buffer, int capacity)
{
    CopyInfoText(m_backend->displayText(), buffer, capacity);
}
void CCore::GetSystemInfoText6(char* buffer, int capacity)
{
    CopyInfoText("Audio: software mixer", buffer, capacity);
}
void CCore::GetSystemInfoText7(char* buffer, int capacity)
{
    CopyInfoText(GetVersionText(), buffer, capacity);
}
void CCore::GetSystemInfoText8(char* buffer, int capacity)
{
    // Names the back end in use now, which after a fallback is not the one first chosen.
    CopyInfoText(std::string("Window: ") + m_backend->name(), buffer, capacity);
}

void CCore::framePresented(const SFrameView& frame)
{
    m_backend->present(frame);
    ++m_presentedFrames;
    m_recentPresents.push_back(m_clock->nowMicros());
    // Bounds the list when nobody asks for the rate, which also caps the reported rate at 1000.
    if (m_recentPresents.size() > 1000) m_recentPresents.pop_front();
    // Equality posts the quit once, on the frame that reaches the limit; a limit of 0 never ends
    // the run.
    if (m_settings.frameLimit() > 0 && m_presentedFrames == m_settings.frameLimit())
        Platform::PostQuitMessage(0);
}

void CCore::saveScreenshot()
{
    const std::string& path = m_settings.screenshotPath();
    if (path.empty()) return;
    SFrameImage image;
    if (!m_backend->lastFrame(image)) {
        ReportRecordingFailure("VURNE_SCREENSHOT: no frame was presented, so '" + path + "' was not written");
        return;
    }
    // Rows are packed at four bytes per pixel, so a width of 640 gives a stride of 2560. The view
    // only points into image, which must live until the file is written.
    const SFrameView view{image.rgba.data(), image.width, image.height, image.width * 4};
    if (const std::string failure = WritePngFile(path.c_str(), view); !failure.empty())
        ReportRecordingFailure("VURNE_SCREENSHOT: cannot write '" + path + "': " + failure);
}

void CCore::Terminate()
{
    // ReleaseVurne calls this and the destructor calls it again; the second call ends here.
    if (m_state == EState::Terminated) return;
    if (m_state == EState::Running) {
        // Must come before the back end is closed, because the last frame is read from it.
        saveScreenshot();
        Platform::RemoveWindowHooks();
    }
    *m_presentLink = nullptr;
    // The devices let go of the back end before it closes.
    m_devices.setHost(nullptr);
    m_backend->close();
    SafeRelease(m_fileSystem);
    m_state = EState::Terminated;
}

}  // namespace Vurne

Vurne::ICore* CreateVurne()
{
    if (Vurne::g_liveCore) {
        Vurne::ReportFailure("a core exists already; release it before making another");
        return nullptr;
    }
    // Failures are kept outside the core, so they are cleared when the next one is made and not
    // when the old one goes.
    Vurne::ForgetRecordingFailures();
    Vurne::g_liveCore = new Vurne::CCore(Vurne::CCoreSettings::fromEnvironment());
    return Vurne::g_liveCore;
}

void ReleaseVurne(Vurne::ICore* core)
{
    if (!core) return;
    // Called outright, so the screenshot is written and the window closed here, whatever Release
    // then does with the object.
    core->Terminate();
    core->Release();
}

// Takes no core because the screenshot is written during Terminate: the answer is complete only
// after ReleaseVurne, and holds until the next CreateVurne that succeeds.
bool VurneRecordingFailed()
{
    return Vurne::RecordingFailed();
}
