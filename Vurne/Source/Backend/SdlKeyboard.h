#pragma once
// SDL's key positions (scancodes) to the keyboard codes the engine uses: the
// Windows scan codes of set 1, with the extended keys at 0x80 + code
// (F2 = 0x3C, space = 0x39, up arrow = 0xC8). Only codes 0..219 exist.
#include <SDL2/SDL_scancode.h>

namespace Vurne {

// -1 for a key without a code.
int WindowsScanCodeFromSdl(SDL_Scancode scancode);

}  // namespace Vurne
