/*
 * Offers window-style calls over one window whose real work is done by installed hooks. Posted
 * messages and quit requests go to CMessageQueue, while window and cursor state sit in a single
 * static object without a lock. Calls that name a window compare it with the installed one, except
 * DefWindowProc, which passes its handle on to the hook.
 */
#include "Platform/Messages.h"

#include "Platform/CMessageQueue.h"
#include "Platform/WindowHooks.h"

namespace Platform {
namespace {

// Main-thread state of the one window.
struct SWindowState {
    SWindowHooks hooks;
    bool installed = false;
    WindowHandle active = nullptr;
    SCursorState cursor;
};

SWindowState& windowState()
{
    static SWindowState state;
    return state;
}

bool isTheWindow(WindowHandle window)
{
    const SWindowState& state = windowState();
    // The installed flag matters for a null handle, which could otherwise equal the window of
    // empty hooks.
    return state.installed && window == state.hooks.window;
}

}  // namespace

bool PostMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return CMessageQueue::instance().post(SMessage{window, message, wParam, lParam});
}

void PostQuitMessage(int exitCode)
{
    CMessageQueue::instance().postQuit(exitCode);
}

intptr_t DefWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    const SWindowState& state = windowState();
    if (!state.installed || !state.hooks.defaultProcedure) return 0;
    return state.hooks.defaultProcedure(window, message, wParam, lParam);
}

int ShowCursor(bool show)
{
    // Calls add up: after two hides, it takes two shows to bring the count back.
    int& count = windowState().cursor.displayCount;
    count += show ? 1 : -1;
    return count;
}

void SetCursorShape(ECursorShape shape)
{
    windowState().cursor.shape = shape;
}

WindowHandle GetActiveWindow()
{
    return windowState().active;
}

bool SetActiveWindow(WindowHandle window)
{
    if (!isTheWindow(window)) return false;
    // Only the hook is run here; the handle GetActiveWindow returns changes through
    // SetActiveWindowState.
    if (windowState().hooks.activate) windowState().hooks.activate();
    return true;
}

bool SetForegroundWindow(WindowHandle window)
{
    return SetActiveWindow(window);
}

bool SetWindowText(WindowHandle window, const char* utf8Title)
{
    if (!isTheWindow(window) || !utf8Title) return false;
    const SWindowHooks& hooks = windowState().hooks;
    // A missing title hook counts as success, while a hook's own result is passed on.
    return hooks.setTitle ? hooks.setTitle(utf8Title) : true;
}

void InstallWindowHooks(SWindowHooks hooks)
{
    SWindowState& state = windowState();
    state.hooks = std::move(hooks);
    state.installed = true;
}

void RemoveWindowHooks()
{
    SWindowState& state = windowState();
    state.hooks = SWindowHooks{};
    state.installed = false;
    // Cleared so that GetActiveWindow doesn't return a window whose hooks are gone; the cursor
    // state stays until ResetCursorState.
    state.active = nullptr;
}

void SetActiveWindowState(WindowHandle window)
{
    windowState().active = window;
}

SCursorState GetCursorState()
{
    return windowState().cursor;
}

void ResetCursorState()
{
    windowState().cursor = SCursorState{};
}

}  // namespace Platform
