#pragma once
// Window messages as the engine knows them from Windows: the message numbers,
// posting to the window's queue, the quit request, the default handler, the
// cursor's display count and shape, the active window and the window title.
//
// There is one message queue per process (the one window's queue). The
// middleware core drains it in ICore::ProcessMessage and hands each message to
// the window procedure; the SDL events of the window arrive through the same
// queue. Posting is safe from any thread; everything else is main-thread only.
#include <cstdint>

namespace Platform {

// Opaque window handle; null stands for "the thread's queue, no window".
using WindowHandle = void*;
using WindowProcedure = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wParam,
                                     intptr_t lParam);

// Message numbers, with their Windows values.
constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_SETFOCUS = 0x0007;
constexpr uint32_t WM_KILLFOCUS = 0x0008;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_SETCURSOR = 0x0020;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;

// wParam bits of the mouse messages: the buttons held.
constexpr uintptr_t MK_LBUTTON = 0x0001;
constexpr uintptr_t MK_RBUTTON = 0x0002;

// The position word of the mouse messages: x in the low 16 bits, y in the next
// 16, each signed.
constexpr intptr_t MakePointParam(int x, int y)
{
    return static_cast<intptr_t>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) |
                                 static_cast<uint16_t>(x));
}
constexpr int PointParamX(intptr_t lParam)
{
    return static_cast<int16_t>(lParam & 0xFFFF);
}
constexpr int PointParamY(intptr_t lParam)
{
    return static_cast<int16_t>((lParam >> 16) & 0xFFFF);
}

// The most messages the queue holds; a post beyond it fails, as on Windows.
constexpr int kMessageQueueCapacity = 10000;

// Appends a message to the queue; false when the queue is full.
bool PostMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Asks the message pump to end: once every message posted before and after
// has been handled, ICore::ProcessMessage reports the end.
void PostQuitMessage(int exitCode);

// The default handling of a message (the core's handler for its window: it
// destroys the window on WM_CLOSE). 0 when no window exists.
intptr_t DefWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// The cursor's display counter: the cursor shows while it is 0 or more.
// Increments (show) or decrements it and returns the new value. Starts at 0.
int ShowCursor(bool show);

enum class ECursorShape { Arrow, Hand };
// Sets the shape of the cursor over the window.
void SetCursorShape(ECursorShape shape);

// The window that has the keyboard focus, or null.
WindowHandle GetActiveWindow();
// Brings the window to the front and gives it the focus; false for a handle
// that is not the window.
bool SetActiveWindow(WindowHandle window);
bool SetForegroundWindow(WindowHandle window);

// Sets the window's title (UTF-8); false for a handle that is not the window
// or when the window refused it.
bool SetWindowText(WindowHandle window, const char* utf8Title);

}  // namespace Platform
