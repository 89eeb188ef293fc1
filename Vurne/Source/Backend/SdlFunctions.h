#pragma once
// SDL's functions as the window, event, pad, message-box and audio code
// calls them: pointers filled when the first window, audio output or message
// box opens (LoadSdl), so that a headless, silent run never loads SDL and
// the sound servers, display protocols and codecs behind it, which cost more
// at start-up than the game's own work. The pointers are declared in
// namespace Vurne under the functions' own names: the backend's code, and
// SDL's macros expanded there, find them before SDL's global declarations,
// so that code reads as plain SDL. Every file that calls SDL includes this.
#include <SDL2/SDL.h>

#include <string>

// X(function) for every SDL function the backend calls.
#define VURNE_SDL_FUNCTIONS(X)         \
    X(SDL_CloseAudioDevice)            \
    X(SDL_CreateRenderer)              \
    X(SDL_CreateSystemCursor)          \
    X(SDL_CreateTexture)               \
    X(SDL_CreateWindow)                \
    X(SDL_DestroyRenderer)             \
    X(SDL_DestroyTexture)              \
    X(SDL_DestroyWindow)               \
    X(SDL_FreeCursor)                  \
    X(SDL_GameControllerClose)         \
    X(SDL_GameControllerOpen)          \
    X(SDL_GameControllerRumble)        \
    X(SDL_GetCurrentVideoDriver)       \
    X(SDL_GetDesktopDisplayMode)       \
    X(SDL_GetError)                    \
    X(SDL_GetHint)                     \
    X(SDL_GetRendererInfo)             \
    X(SDL_GetRendererOutputSize)       \
    X(SDL_GetWindowID)                 \
    X(SDL_GetWindowSize)               \
    X(SDL_HideWindow)                  \
    X(SDL_InitSubSystem)               \
    X(SDL_JoystickGetDeviceInstanceID) \
    X(SDL_OpenAudioDevice)             \
    X(SDL_PauseAudioDevice)            \
    X(SDL_PollEvent)                   \
    X(SDL_QuitSubSystem)               \
    X(SDL_RaiseWindow)                 \
    X(SDL_RenderClear)                 \
    X(SDL_RenderCopy)                  \
    X(SDL_RenderPresent)               \
    X(SDL_RenderReadPixels)            \
    X(SDL_SetCursor)                   \
    X(SDL_SetHint)                     \
    X(SDL_SetRenderDrawColor)          \
    X(SDL_SetTextureBlendMode)         \
    X(SDL_SetTextureScaleMode)         \
    X(SDL_SetWindowFullscreen)         \
    X(SDL_SetWindowPosition)           \
    X(SDL_SetWindowSize)               \
    X(SDL_SetWindowTitle)              \
    X(SDL_ShowCursor)                  \
    X(SDL_ShowMessageBox)              \
    X(SDL_ShowWindow)                  \
    X(SDL_UpdateTexture)               \
    X(SDL_WaitEventTimeout)            \
    X(SDL_WarpMouseInWindow)

namespace Vurne {

#define VURNE_SDL_POINTER(function) extern decltype(&::function) function;
VURNE_SDL_FUNCTIONS(VURNE_SDL_POINTER)
#undef VURNE_SDL_POINTER

// Opens SDL and fills every pointer above the first time it is called, from
// any thread. True when they are usable; false when the library or a
// function is missing, with failure saying which (the same on every call).
bool LoadSdl(std::string& failure);

}  // namespace Vurne
