#pragma once
// CVideoBackend: the narrow contract between the core and a window system.
// Two back ends implement it: SDL (a real window) and headless (no window,
// frames kept in memory). The defaults do nothing, so the core never asks
// whether an operation exists; differences are flags (hasFrameClock).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Input/CInputHost.h"
#include "Platform/Messages.h"
#include "Platform/WindowHooks.h"

namespace Vurne {

class CEventRouter;
struct SFrameView;

struct SWindowMode {
    int width = 0;  // window size (the screen size: the back buffer's is fixed)
    int height = 0;
    bool fullScreen = false;
    bool fixedAspect = false;  // letterbox instead of stretching
};

struct SWindowSetup {
    std::string title;
    int screenWidth = 0;  // back buffer
    int screenHeight = 0;
    SWindowMode mode;
    bool keepFrames = false;  // keep the last presented frame (screenshot)
};

// A presented frame as the window shows it: RGBA8, pitch = width * 4.
struct SFrameImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

class CVideoBackend : public CInputHost {
public:
    ~CVideoBackend() override = default;

    virtual const char* name() const = 0;
    // true: the core's clock moves only from frame to frame (repeatable runs).
    virtual bool hasFrameClock() const { return false; }

    // Creates the window, hidden. Negative on failure (the reason logged).
    virtual int open(const SWindowSetup& setup) = 0;
    virtual Platform::WindowHandle windowHandle() const { return nullptr; }
    virtual bool setTitle(const char* /*utf8*/) { return true; }
    virtual bool applyMode(const SWindowMode& /*mode*/) { return true; }
    virtual void show(bool /*visible*/) {}
    virtual void activate() {}
    virtual void applyCursor(const Platform::SCursorState& /*cursor*/) {}
    virtual void destroyWindow() {}

    // Turns the window system's pending events into router calls.
    virtual void pumpEvents(CEventRouter& /*router*/) {}
    // Sleeps until an event arrives or the time is up (real clock only).
    virtual void waitForEvents(int /*milliseconds*/) {}

    virtual void present(const SFrameView& frame) = 0;
    // The last presented frame as shown; false when none was kept.
    virtual bool lastFrame(SFrameImage& /*out*/) const { return false; }

    virtual std::string displayText() const = 0;
    // Closes the window and the window system.
    virtual void close() {}
};

// The back end for the settings: VURNE_VIDEO names one, else SDL when a
// display exists, else headless.
std::unique_ptr<CVideoBackend> CreateVideoBackend(bool wantHeadless, bool wantSdl, bool hasDisplay);

}  // namespace Vurne
