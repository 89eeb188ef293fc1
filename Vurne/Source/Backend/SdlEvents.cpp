/*
 * Routes one SDL event at a time. The pads are offered it first, and what they do not take is
 * sorted by type and passed to the router. Mouse and finger positions arrive relative to the
 * window and go through the window's toScreen, so the router receives screen positions. No state
 * is kept here between events, and types without a case are dropped.
 */
#include "Backend/SdlEvents.h"

#include "Backend/CSdlGamepads.h"
#include "Backend/CSdlWindow.h"
#include "Backend/SdlFunctions.h"
#include "Backend/SdlKeyboard.h"
#include "Input/CEventRouter.h"

namespace Vurne {
namespace {

void translateWindowEvent(const SDL_WindowEvent& event, CEventRouter& router)
{
    switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE:
            router.closeRequested();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            router.focusChanged(true);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            router.focusChanged(false);
            break;
        default:
            break;
    }
}

void moveMouse(const CSdlWindow& window, int windowX, int windowY, CEventRouter& router)
{
    int x = 0, y = 0;
    window.toScreen(static_cast<float>(windowX), static_cast<float>(windowY), x, y);
    router.mouseMove(x, y);
}

void translateMouseButton(const SDL_MouseButtonEvent& event, const CSdlWindow& window, CEventRouter& router)
{
    // Other buttons leave before the position is sent, so a middle click causes neither a move nor
    // a press.
    if (event.button != SDL_BUTTON_LEFT && event.button != SDL_BUTTON_RIGHT) return;
    // mouseButton carries no position, so the pointer is first brought to where the click
    // happened.
    moveMouse(window, event.x, event.y, router);
    router.mouseButton(event.button == SDL_BUTTON_LEFT ? CMouse::kLeft : CMouse::kRight,
                       event.state == SDL_PRESSED, event.clicks);
}

void translateFinger(const SDL_TouchFingerEvent& event, const CSdlWindow& window, CEventRouter& router)
{
    int w = 0, h = 0;
    window.windowSize(w, h);
    int x = 0, y = 0;
    // SDL gives finger positions as fractions of the window: x = 0.5 in a window 800 wide becomes
    // 400 before toScreen maps it.
    window.toScreen(event.x * static_cast<float>(w), event.y * static_cast<float>(h), x, y);
    const auto id = static_cast<int64_t>(event.fingerId);
    if (event.type == SDL_FINGERDOWN) {
        router.touchDown(id, x, y);
    } else if (event.type == SDL_FINGERMOTION) {
        router.touchMove(id, x, y);
    } else {
        // touchUp carries no position, so the place of the lift is sent as a last move.
        router.touchMove(id, x, y);
        router.touchUp(id);
    }
}

}  // namespace

void TranslateSdlEvent(const SDL_Event& event, const CSdlWindow& window, CSdlGamepads& gamepads,
                       CEventRouter& router)
{
    if (gamepads.handle(event, router)) return;
    switch (event.type) {
        case SDL_QUIT:
            // SDL's own signal handlers (where the program installed none)
            // asked the program to end.
            router.closeRequested();
            break;
        case SDL_WINDOWEVENT:
            translateWindowEvent(event.window, router);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (event.key.repeat) break;  // the engine measures repeats itself
            const int code = WindowsScanCodeFromSdl(event.key.keysym.scancode);
            // Only negative codes mean "no code"; such keys are dropped.
            if (code >= 0) router.key(code, event.type == SDL_KEYDOWN);
            break;
        }
        case SDL_MOUSEMOTION:
            moveMouse(window, event.motion.x, event.motion.y, router);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            translateMouseButton(event.button, window, router);
            break;
        case SDL_MOUSEWHEEL: {
            // A flipped wheel reports the opposite sign: y = -1 becomes one step of +1.
            const int steps =
                event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            router.mouseWheel(steps);
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            translateFinger(event.tfinger, window, router);
            break;
        default:
            break;
    }
}

}  // namespace Vurne
