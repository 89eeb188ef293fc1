#pragma once
// Turns one SDL event into calls on the core's event router: the close
// button, focus, keys (by their scan codes), mouse, wheel, touch and pads.
#include <SDL2/SDL.h>

namespace Vurne {

class CEventRouter;
class CSdlGamepads;
class CSdlWindow;

void TranslateSdlEvent(const SDL_Event& event, const CSdlWindow& window, CSdlGamepads& gamepads,
                       CEventRouter& router);

}  // namespace Vurne
