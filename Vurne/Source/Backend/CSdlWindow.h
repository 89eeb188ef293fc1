#pragma once
// CSdlWindow: the SDL window with its renderer and the streaming texture of
// the back buffer. Presenting uploads the frame and draws it scaled to the
// window: stretched, or letterboxed with black bars when the fixed-aspect
// setting is on. The same placement maps window positions back to
// back-buffer pixels for the mouse and touch.
#include <SDL2/SDL.h>

#include <string>

#include "Backend/CVideoBackend.h"

namespace Vurne {

class CSdlWindow {
public:
    CSdlWindow() = default;
    ~CSdlWindow();
    CSdlWindow(const CSdlWindow&) = delete;
    CSdlWindow& operator=(const CSdlWindow&) = delete;

    int open(const SWindowSetup& setup);  // hidden; negative on failure
    void destroy();
    bool exists() const { return m_window != nullptr; }
    SDL_Window* window() const { return m_window; }

    bool setTitle(const char* utf8);
    bool applyMode(const SWindowMode& mode);
    void show(bool visible);
    void raise();

    void present(const SFrameView& frame);
    bool lastFrame(SFrameImage& out) const;

    // Window coordinates (SDL's window units) to back-buffer pixels.
    void toScreen(float windowX, float windowY, int& x, int& y) const;
    void toWindow(int screenX, int screenY, int& x, int& y) const;
    void windowSize(int& w, int& h) const;

    std::string rendererName() const;

private:
    SDL_Rect placement(int areaWidth, int areaHeight) const;

    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
    int m_screenWidth = 0;
    int m_screenHeight = 0;
    bool m_fixedAspect = false;
    bool m_keepFrames = false;
    bool m_hasFrame = false;
    SFrameImage m_frame;
};

}  // namespace Vurne
