#pragma once
// Message boxes as SDL dialogs: the platform layer's presenter where a
// display exists, with the buttons, default button and icon of the Windows
// style bits. A box owned by the game window is modal to it.
//
// SDL shows its dialog in a child process and waits for it, deaf to
// signals; a thread of the presenter watches for a stop signal meanwhile,
// and on one ends the dialog's process.
#include <SDL2/SDL.h>

#include "Platform/MessageBox.h"

namespace Vurne {

Platform::MessageBoxPresenter MakeSdlMessageBoxPresenter();

// The game window that owns the boxes asked for with its handle; null when
// there is none (set by the window back end).
void SetSdlMessageBoxOwner(SDL_Window* window);

}  // namespace Vurne
