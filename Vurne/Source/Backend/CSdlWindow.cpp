/*
 * Shows back-buffer frames in an SDL window and converts positions between the two. open() builds
 * window, renderer and texture in that order, each needing the one before, and destroy() releases
 * them in reverse. present() uploads a frame, scales it into the rectangle from placement() and
 * can read the result back for lastFrame(). toScreen() and toWindow() use the same rectangle rule,
 * so the mouse agrees with the picture under stretching and letterboxing alike.
 */
#include "Backend/CSdlWindow.h"

#include <algorithm>
#include <cmath>

#include "Backend/SdlFunctions.h"
#include "Util/CoreLog.h"
#include "Vurne/RenderDeviceFactory.h"

namespace Vurne {

CSdlWindow::~CSdlWindow()
{
    destroy();
}

int CSdlWindow::open(const SWindowSetup& setup)
{
    m_screenWidth = setup.screenWidth;
    m_screenHeight = setup.screenHeight;
    m_fixedAspect = setup.mode.fixedAspect;
    m_keepFrames = setup.keepFrames;

    // With high DPI allowed, the renderer's output can have more pixels than the window has units.
    // That is why present() measures the output while the mouse conversions measure the window.
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
    if (setup.mode.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    m_window = SDL_CreateWindow(setup.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                setup.mode.width, setup.mode.height, flags);
    if (!m_window) return ReportFailure(std::string("SDL_CreateWindow: ") + SDL_GetError());

    // No vertical sync: the core paces the frames itself.
    m_renderer = SDL_CreateRenderer(m_window, -1, 0);
    // A failure here or below leaves what was already created in the members, for destroy() to
    // release.
    if (!m_renderer) return ReportFailure(std::string("SDL_CreateRenderer: ") + SDL_GetError());

    m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                  m_screenWidth, m_screenHeight);
    if (!m_texture) return ReportFailure(std::string("SDL_CreateTexture: ") + SDL_GetError());
    SDL_SetTextureBlendMode(m_texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(m_texture, SDL_ScaleModeLinear);

    // Until the first frame, the window is black.
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    SDL_RenderPresent(m_renderer);
    return 0;
}

void CSdlWindow::destroy()
{
    // The texture goes first because destroying the renderer frees its textures too. Nulling the
    // pointers afterwards makes repeated calls harmless and lets the other methods see that the
    // window is gone.
    if (m_texture) SDL_DestroyTexture(m_texture);
    if (m_renderer) SDL_DestroyRenderer(m_renderer);
    if (m_window) SDL_DestroyWindow(m_window);
    m_texture = nullptr;
    m_renderer = nullptr;
    m_window = nullptr;
}

bool CSdlWindow::setTitle(const char* utf8)
{
    if (!m_window) return false;
    SDL_SetWindowTitle(m_window, utf8);
    return true;
}

bool CSdlWindow::applyMode(const SWindowMode& mode)
{
    if (!m_window) return false;
    // Takes effect at the next present() and in the next mouse conversion, whichever mode is
    // chosen.
    m_fixedAspect = mode.fixedAspect;
    if (mode.fullScreen) return SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
    // Full screen is left before the size is set, so that size and position apply to an ordinary
    // window.
    if (SDL_SetWindowFullscreen(m_window, 0) != 0) return false;
    SDL_SetWindowSize(m_window, mode.width, mode.height);
    SDL_SetWindowPosition(m_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    return true;
}

void CSdlWindow::show(bool visible)
{
    if (!m_window) return;
    if (visible) {
        SDL_ShowWindow(m_window);
    } else {
        SDL_HideWindow(m_window);
    }
}

void CSdlWindow::raise()
{
    if (m_window) SDL_RaiseWindow(m_window);
}

SDL_Rect CSdlWindow::placement(int areaWidth, int areaHeight) const
{
    // Stretching uses the whole area; this also keeps a zero screen size out of the divisions
    // below.
    if (!m_fixedAspect || m_screenWidth <= 0 || m_screenHeight <= 0)
        return SDL_Rect{0, 0, areaWidth, areaHeight};
    // The largest rectangle of the screen's aspect that fits, centred.
    const int64_t widthByHeight = static_cast<int64_t>(areaHeight) * m_screenWidth / m_screenHeight;
    SDL_Rect rect{0, 0, areaWidth, areaHeight};
    // An 800x600 screen in a 1920x1080 area would be 1440 wide at full height, which fits, so x
    // becomes 240. In a 600x800 area it would be 1066 wide, so the full width is used instead:
    // height 450, y 175.
    if (widthByHeight <= areaWidth) {
        rect.w = static_cast<int>(widthByHeight);
    } else {
        rect.h = static_cast<int>(static_cast<int64_t>(areaWidth) * m_screenHeight / m_screenWidth);
    }
    rect.x = (areaWidth - rect.w) / 2;
    rect.y = (areaHeight - rect.h) / 2;
    return rect;
}

void CSdlWindow::present(const SFrameView& frame)
{
    // The texture has the fixed back-buffer size and is updated as a whole, so a frame of another
    // size is dropped.
    if (!m_renderer || !frame.rgba || frame.width != m_screenWidth || frame.height != m_screenHeight) return;
    SDL_UpdateTexture(m_texture, nullptr, frame.rgba, frame.pitch);
    int outputWidth = 0, outputHeight = 0;
    SDL_GetRendererOutputSize(m_renderer, &outputWidth, &outputHeight);
    const SDL_Rect target = placement(outputWidth, outputHeight);
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    // Clearing the whole output each time paints the bars that the copy leaves uncovered.
    SDL_RenderClear(m_renderer);
    SDL_RenderCopy(m_renderer, m_texture, nullptr, &target);
    if (m_keepFrames && target.w > 0 && target.h > 0) {
        // Read back what the window shows, before the buffers are swapped.
        m_frame.width = target.w;
        // The kept image has the size of the drawn picture, without bars, not that of the back
        // buffer.
        m_frame.height = target.h;
        m_frame.rgba.resize(static_cast<size_t>(target.w) * static_cast<size_t>(target.h) * 4u);
        // A failed read also withdraws the earlier frame, since its buffer has already been
        // resized.
        m_hasFrame = SDL_RenderReadPixels(m_renderer, &target, SDL_PIXELFORMAT_RGBA32, m_frame.rgba.data(),
                                          target.w * 4) == 0;
    }
    SDL_RenderPresent(m_renderer);
}

bool CSdlWindow::lastFrame(SFrameImage& out) const
{
    if (!m_hasFrame) return false;
    out = m_frame;
    return true;
}

void CSdlWindow::windowSize(int& w, int& h) const
{
    w = h = 0;
    if (m_window) SDL_GetWindowSize(m_window, &w, &h);
}

void CSdlWindow::toScreen(float windowX, float windowY, int& x, int& y) const
{
    int w = 0, h = 0;
    windowSize(w, h);
    const SDL_Rect area = placement(w, h);
    // Without a window the size is 0 by 0; returning here avoids dividing by zero.
    if (area.w <= 0 || area.h <= 0) {
        x = y = 0;
        return;
    }
    // Floor, not truncation, keeps points outside the picture outside: in the 1440-wide example,
    // window x 239 gives -0.56 and so -1, where a plain cast would give 0. Window x 960 gives 400.
    x = static_cast<int>(std::floor((windowX - static_cast<float>(area.x)) *
                                    static_cast<float>(m_screenWidth) / static_cast<float>(area.w)));
    y = static_cast<int>(std::floor((windowY - static_cast<float>(area.y)) *
                                    static_cast<float>(m_screenHeight) / static_cast<float>(area.h)));
}

void CSdlWindow::toWindow(int screenX, int screenY, int& x, int& y) const
{
    int w = 0, h = 0;
    windowSize(w, h);
    const SDL_Rect area = placement(w, h);
    if (m_screenWidth <= 0 || m_screenHeight <= 0) {
        x = y = 0;
        return;
    }
    // The reverse of toScreen(): screen x 400 gives 240 + 400 * 1440 / 800 = 960. Multiplying in
    // 64 bits before dividing keeps precision without overflow.
    x = area.x + static_cast<int>(static_cast<int64_t>(screenX) * area.w / m_screenWidth);
    y = area.y + static_cast<int>(static_cast<int64_t>(screenY) * area.h / m_screenHeight);
}

std::string CSdlWindow::rendererName() const
{
    SDL_RendererInfo info{};
    // Also covers calls before open() and after destroy(), when there is no renderer to ask.
    if (!m_renderer || SDL_GetRendererInfo(m_renderer, &info) != 0) return "none";
    return info.name;
}

}  // namespace Vurne
