#pragma once
// The seam between the Windows-style window functions of Messages.h and the
// middleware core that owns the real window. The core installs its hooks when
// it makes the window and removes them when it ends; it reports the focus, and
// reads the cursor state that the engine set. Main thread only.
#include <functional>

#include "Platform/Messages.h"

namespace Platform {

struct SWindowHooks {
    WindowHandle window = nullptr;  // null for a window without a handle (headless)
    std::function<intptr_t(WindowHandle, uint32_t, uintptr_t, intptr_t)> defaultProcedure;
    std::function<bool(const char* utf8Title)> setTitle;
    std::function<void()> activate;
};

void InstallWindowHooks(SWindowHooks hooks);
void RemoveWindowHooks();

// The core reports which window has the focus (null: none).
void SetActiveWindowState(WindowHandle window);

struct SCursorState {
    int displayCount = 0;  // shown while >= 0
    ECursorShape shape = ECursorShape::Arrow;
};
SCursorState GetCursorState();
// Display count 0, arrow (a new core starts).
void ResetCursorState();

}  // namespace Platform
