/*
 * Most calls pass straight to m_window or m_gamepads; the class itself keeps the cursors, the
 * message box presenter and the open state. open() must come first, since events and cursor
 * changes are ignored until m_open is set. close() undoes everything in reverse and may run twice,
 * as the destructor calls it again.
 */
#pragma once
// CSdlBackend: the window back end over SDL2: the window and presentation
// (CSdlWindow), the events (SdlEvents), the pads (CSdlGamepads) and the
// cursor. Owns SDL's video and controller subsystems while it is open.
#include <SDL2/SDL.h>

#include "Backend/CSdlGamepads.h"
#include "Backend/CSdlWindow.h"
#include "Backend/CVideoBackend.h"
#include "Platform/MessageBox.h"

namespace Vurne {

class CSdlBackend final : public CVideoBackend {
public:
    ~CSdlBackend() override;

    const char* name() const override { return "sdl"; }
    int open(const SWindowSetup& setup) override;
    Platform::WindowHandle windowHandle() const override { return m_window.window(); }
    bool setTitle(const char* utf8) override { return m_window.setTitle(utf8); }
    bool applyMode(const SWindowMode& mode) override { return m_window.applyMode(mode); }
    void show(bool visible) override { m_window.show(visible); }
    void activate() override { m_window.raise(); }
    void applyCursor(const Platform::SCursorState& cursor) override;
    // Leaves SDL's subsystems and the pads open; only close() ends those.
    void destroyWindow() override;

    void pumpEvents(CEventRouter& router) override;
    void waitForEvents(int milliseconds) override;

    void present(const SFrameView& frame) override { m_window.present(frame); }
    bool lastFrame(SFrameImage& out) const override { return m_window.lastFrame(out); }
    std::string displayText() const override;
    void close() override;

    void warpMouse(int x, int y) override;
    void rumblePad(int pad, float strength, float milliseconds) override
    {
        m_gamepads.rumble(pad, strength, milliseconds);
    }

private:
    bool m_open = false;
    CSdlWindow m_window;
    CSdlGamepads m_gamepads;
    // Both cursors are created on first use by applyCursor() and freed in close().
    SDL_Cursor* m_arrow = nullptr;
    SDL_Cursor* m_hand = nullptr;
    // True only if open() replaced the presenter, so close() never overwrites one the program
    // installed.
    bool m_presenterInstalled = false;
    Platform::MessageBoxPresenter m_previousPresenter;
};

}  // namespace Vurne
