#pragma once
// Message boxes as SDL dialogs while the window exists: the platform layer's
// presenter, with the buttons, default button and icon of the Windows style
// bits. A box owned by the game window is modal to it.
#include <SDL2/SDL.h>

#include "Platform/MessageBox.h"

namespace Vurne {

Platform::MessageBoxPresenter MakeSdlMessageBoxPresenter(SDL_Window* window);

}  // namespace Vurne
