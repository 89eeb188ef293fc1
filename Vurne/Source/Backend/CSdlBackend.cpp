#include "Backend/CSdlBackend.h"

#include <memory>
#include <string>

#include "Backend/SdlEvents.h"
#include "Backend/SdlFunctions.h"
#include "Backend/SdlMessageBox.h"
#include "Platform/CStopSignalBlock.h"
#include "Util/CoreLog.h"

namespace Vurne {

std::unique_ptr<CVideoBackend> CreateSdlBackend()
{
    return std::make_unique<CSdlBackend>();
}

CSdlBackend::~CSdlBackend()
{
    close();
}

int CSdlBackend::open(const SWindowSetup& setup)
{
    // The threads SDL and the drivers under it start for the window, its
    // events and the pads hold the ending signals back: the thread that
    // makes and renames new files takes them.
    const Platform::CStopSignalBlock heldFromSdlThreads;
    std::string failure;
    if (!LoadSdl(failure)) return ReportFailure("SDL video: " + failure);
    // The close button posts WM_CLOSE; the program decides whether to end.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        return ReportFailure(std::string("SDL video: ") + SDL_GetError());
    }
    m_open = true;
    // Without a reachable display SDL falls back to drivers that show
    // nothing; unless one was asked for by name, that is no display at all.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if ((driver == "offscreen" || driver == "dummy") && !SDL_GetHint(SDL_HINT_VIDEODRIVER))
        return ReportFailure("SDL found no display (only its " + driver + " driver)");
    // Without pads (no joystick support on the machine) the game still runs.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        ReportFailure(std::string("SDL game controllers: ") + SDL_GetError());
    if (m_window.open(setup) < 0) return -1;
    // While the window exists, message boxes are dialogs over it: SDL's,
    // unless the program installed its own.
    SetSdlMessageBoxOwner(m_window.window());
    if (!Platform::hasMessageBoxPresenter()) {
        m_previousPresenter = Platform::setMessageBoxPresenter(MakeSdlMessageBoxPresenter());
        m_presenterInstalled = true;
    }
    return 0;
}

void CSdlBackend::destroyWindow()
{
    SetSdlMessageBoxOwner(nullptr);
    m_window.destroy();
}

void CSdlBackend::applyCursor(const Platform::SCursorState& cursor)
{
    if (!m_open) return;
    SDL_ShowCursor(cursor.displayCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    SDL_Cursor*& shape = cursor.shape == Platform::ECursorShape::Hand ? m_hand : m_arrow;
    if (!shape) {
        shape = SDL_CreateSystemCursor(
            cursor.shape == Platform::ECursorShape::Hand ? SDL_SYSTEM_CURSOR_HAND : SDL_SYSTEM_CURSOR_ARROW);
    }
    if (shape) SDL_SetCursor(shape);
}

void CSdlBackend::pumpEvents(CEventRouter& router)
{
    if (!m_open) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) TranslateSdlEvent(event, m_window, m_gamepads, router);
}

void CSdlBackend::waitForEvents(int milliseconds)
{
    if (m_open && milliseconds > 0) SDL_WaitEventTimeout(nullptr, milliseconds);
}

void CSdlBackend::warpMouse(int x, int y)
{
    if (!m_window.exists()) return;
    int windowX = 0, windowY = 0;
    m_window.toWindow(x, y, windowX, windowY);
    SDL_WarpMouseInWindow(m_window.window(), windowX, windowY);
}

std::string CSdlBackend::displayText() const
{
    const char* driver = m_open ? SDL_GetCurrentVideoDriver() : nullptr;
    SDL_DisplayMode mode{};
    std::string text = std::string("Display: ") + (driver ? driver : "not open");
    if (m_open && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        text += " " + std::to_string(mode.w) + "x" + std::to_string(mode.h) + " " +
                std::to_string(mode.refresh_rate) + " Hz";
    }
    return text + ", " + m_window.rendererName();
}

void CSdlBackend::close()
{
    SetSdlMessageBoxOwner(nullptr);
    if (m_presenterInstalled) Platform::setMessageBoxPresenter(std::move(m_previousPresenter));
    m_presenterInstalled = false;
    if (!m_open) return;
    m_gamepads.closeAll();
    m_window.destroy();
    if (m_arrow) SDL_FreeCursor(m_arrow);
    if (m_hand) SDL_FreeCursor(m_hand);
    m_arrow = m_hand = nullptr;
    // Only what the window opened: SDL's audio may belong to the sound device.
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    m_open = false;
}

}  // namespace Vurne
