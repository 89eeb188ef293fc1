#pragma once
// ICore: the middleware's root object. It owns the window (an SDL2 window, or
// none when the core runs headless), the message pump, the millisecond clock
// and frame pacing, and creates every other middleware service.
//
// Life: CreateVurne -> Set* (window name, size, screen mode, sample count) ->
// Initialize -> Create* -> ProcessMessage loop -> Terminate -> ReleaseVurne.
// One core exists at a time. Failed creations return null; integer results
// are negative on failure unless a method says otherwise. Main thread only.
//
// Settings read by the middleware only, from the environment:
//   VURNE_VIDEO=headless     no window even when a display exists
//                            (=sdl asks for the window and fails without one)
//   VURNE_FRAMES=N           posts the quit request after N presented frames
//   VURNE_SCREENSHOT=f.png   saves the last presented frame when the core ends
//   VURNE_INPUT=file         replays timed input events (text format in
//                            Vurne/Source/Core/CInputScript.h)
//   VURNE_RENDER_THREADS=N   the renderer's threads (1..64) where none are set;
//                            unset, one per core
// Without DISPLAY and WAYLAND_DISPLAY the core runs headless. Headless, the
// clock is a frame clock: it starts at 1,000,000 ms and each paced frame moves
// it on by exactly one frame period, so runs are repeatable. A headless run
// with VURNE_FRAMES goes as fast as it can; without, it keeps wall-clock pace.
#include <cstdint>

#include "Platform/Messages.h"
#include "Vurne/IInterface.h"

namespace Vurne {

class IFileSystem;
class IFontLoader;
class IInputSystem;
class IMovie;
class IPhysicsWorld;
class IRenderDevice;
class ISoundDevice;

using WindowHandle = Platform::WindowHandle;
using WindowProcedure = Platform::WindowProcedure;

class ICore : public IInterface {
public:
    // Window set-up; effective at Initialize (and at once afterwards).
    virtual void SetWindowName(const char* utf8Name) = 0;
    // The screen size: the back buffer is w x h for the whole run.
    virtual void SetWindowSize(int w, int h) = 0;
    // Window size and full-screen switch. 0 = failure (w or h <= 0).
    virtual int SetScreenMode(int w, int h, int full, int fixedAspect) = 0;
    virtual void SetMultiSample(int samples) = 0;  // 0..16, stored only
    // Creates the window (or the headless stand-in). Negative = failure,
    // whose reason (a refused VURNE_* setting or input file, a window that
    // cannot be made) is printed on standard error first.
    virtual int Initialize() = 0;

    // One turn of the message pump: > 0 one message went to the window
    // procedure; 0 idle (after pacing to the frame rate; input edges of the
    // new frame are computed); < 0 the quit request was posted and the queue
    // is empty, and every later call answers < 0 too.
    virtual int ProcessMessage() = 0;
    // Receives every message; null restores the default handler.
    virtual void SetWindowProcedure(WindowProcedure procedure) = 0;
    virtual WindowHandle GetWindowHandle() = 0;  // null headless

    // Monotonic milliseconds, wrapping at 2^32. GetSystemTime counts the same.
    virtual uint32_t GetTime() = 0;
    virtual uint32_t GetSystemTime() = 0;

    virtual IFileSystem* CreateFileSystem() = 0;  // the core's one file system
    virtual IFileSystem* GetFileSystem() = 0;     // no reference added
    virtual IFontLoader* CreateFontLoader() = 0;
    virtual IRenderDevice* CreateRenderDevice() = 0;  // after Initialize
    virtual IInputSystem* CreateInputSystem() = 0;
    // type: -1 default, 0, 1, 2 the named back ends; all get the one mixer.
    virtual ISoundDevice* CreateSoundDevice(int type) = 0;
    virtual IPhysicsWorld* CreatePhysicsWorld() = 0;
    virtual IMovie* GetMovieDevice() = 0;  // a new movie object per call

    // 1 shows the window and delivers input; 0 hides it and drops input.
    virtual void Enable(int enable) = 0;
    // 0 = failure: w or h <= 0.
    virtual int ChangeScreenMode(int w, int h, int full, int fixedAspect) = 0;
    virtual int ChangeMultiSample(int samples) = 0;  // 0 = failure: outside 0..16
    virtual void ResetScreen() = 0;                  // re-applies the window mode

    // Frames per second that idle turns are paced to (60 at start). A rate
    // <= 0 keeps the old rate and gives -1; otherwise 0.
    virtual int SetFrameRate(int rate) = 0;
    virtual const int* GetFrameRate() = 0;
    virtual float GetDetectedFrameRate() = 0;  // frames presented in the last second
    virtual int IsFullScreen() = 0;
    virtual const char* GetPlatformName() = 0;  // "Linux"
    // Posts WM_CLOSE to the window, the close button's path.
    virtual void RequestExit() = 0;
    virtual void SetIcons(int largeIcon, int smallIcon) = 0;

    // Short ASCII lines about the machine, NUL-terminated and cut to capacity:
    // 1 operating system, 2 processor, 3 memory, 4 renderer, 5 display,
    // 6 audio, 7 middleware version, 8 window library version.
    virtual void GetSystemInfoText1(char* buffer, int capacity) = 0;
    virtual void GetSystemInfoText2(char* buffer, int capacity) = 0;
    virtual void GetSystemInfoText3(char* buffer, int capacity) = 0;
    virtual void GetSystemInfoText4(char* buffer, int capacity) = 0;
    virtual void GetSystemInfoText5(char* buffer, int capacity) = 0;
    virtual void GetSystemInfoText6(char* buffer, int capacity) = 0;
    virtual void GetSystemInfoText7(char* buffer, int capacity) = 0;
    virtual void GetSystemInfoText8(char* buffer, int capacity) = 0;

    // Saves the screenshot if asked for, closes the window and SDL.
    virtual void Terminate() = 0;
};

}  // namespace Vurne

// The library entry. CreateVurne gives null while another core exists, and
// says so on standard error.
// ReleaseVurne terminates the core if that was not done, and releases it.
Vurne::ICore* CreateVurne();
void ReleaseVurne(Vurne::ICore* core);
// True when a file the run was asked to leave could not be written since
// the last CreateVurne: the last frame (VURNE_SCREENSHOT, written as the
// core terminates, or not at all when no frame was presented) or everything
// mixed (VURNE_AUDIO_CAPTURE, written as the sound device is let go). Each
// such failure was named on standard error; the run that asked for the file
// has failed, though every other step of it may have worked.
bool VurneRecordingFailed();
