#pragma once
// CSdlGamepads: SDL game controllers in the four pad slots, in the order they
// were connected; their buttons mapped to XInput masks, their axes to
// triggers 0..1 and sticks -1..1 with y up.
#include <SDL2/SDL.h>

#include "Input/CEventRouter.h"

namespace Vurne {

class CSdlGamepads {
public:
    static constexpr int kSlots = 4;

    CSdlGamepads() = default;
    ~CSdlGamepads();
    CSdlGamepads(const CSdlGamepads&) = delete;
    CSdlGamepads& operator=(const CSdlGamepads&) = delete;

    // Handles the controller events; false for any other event.
    bool handle(const SDL_Event& event, CEventRouter& router);
    void rumble(int pad, float strength, float milliseconds);
    void closeAll();

    // The XInput mask of an SDL button; 0 for a button without one.
    static uint32_t maskOf(SDL_GameControllerButton button);

private:
    struct SSlot {
        SDL_GameController* controller = nullptr;
        SDL_JoystickID id = -1;
        float axes[SDL_CONTROLLER_AXIS_MAX] = {};
    };
    int slotOf(SDL_JoystickID id) const;
    void connect(int deviceIndex, CEventRouter& router);
    void disconnect(SDL_JoystickID id, CEventRouter& router);
    void axisMoved(int slot, SDL_GameControllerAxis axis, Sint16 value, CEventRouter& router);

    SSlot m_slots[kSlots];
};

}  // namespace Vurne
