/*
 * Turns SDL controller events into router calls addressed by slot number. handle() sorts the
 * events: added and removed pads change the slot table, while buttons and axes look their slot up
 * by SDL's instance id. Each slot owns its open controller and remembers its last axis values,
 * because a stick is reported as a pair but arrives one axis at a time. A pad keeps its slot until
 * it is removed or closeAll() runs.
 */
#include "Backend/CSdlGamepads.h"

#include <algorithm>

#include "Backend/SdlFunctions.h"

namespace Vurne {
namespace {

float axisValue(Sint16 value)
{
    // Sint16 reaches one step further down than up: -32768 / 32767 is just below -1, so it is
    // raised to -1, while 32767 gives exactly 1.
    return std::max(-1.0f, static_cast<float>(value) / 32767.0f);
}

}  // namespace

CSdlGamepads::~CSdlGamepads()
{
    closeAll();
}

uint32_t CSdlGamepads::maskOf(SDL_GameControllerButton button)
{
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return 0x1;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return 0x2;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return 0x4;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return 0x8;
        case SDL_CONTROLLER_BUTTON_START:
            return 0x10;
        case SDL_CONTROLLER_BUTTON_BACK:
            return 0x20;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK:
            return 0x40;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
            return 0x80;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return 0x100;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return 0x200;
        case SDL_CONTROLLER_BUTTON_A:
            return 0x1000;
        case SDL_CONTROLLER_BUTTON_B:
            return 0x2000;
        case SDL_CONTROLLER_BUTTON_X:
            return 0x4000;
        case SDL_CONTROLLER_BUTTON_Y:
            return 0x8000;
        default:
            // Zero tells handle() to drop the button without calling the router.
            return 0;
    }
}

int CSdlGamepads::slotOf(SDL_JoystickID id) const
{
    for (int slot = 0; slot < kSlots; ++slot) {
        // The controller test matters: empty slots hold id -1, which is also SDL's invalid id, so
        // comparing ids alone could match an empty slot.
        if (m_slots[slot].controller && m_slots[slot].id == id) return slot;
    }
    return -1;
}

bool CSdlGamepads::handle(const SDL_Event& event, CEventRouter& router)
{
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED:
            // For this event `which` is a device index; in the other controller events it is the
            // instance id, which stays the same while the pad is connected.
            connect(event.cdevice.which, router);
            return true;
        case SDL_CONTROLLERDEVICEREMOVED:
            disconnect(event.cdevice.which, router);
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const int slot = slotOf(event.cbutton.which);
            const uint32_t mask = maskOf(static_cast<SDL_GameControllerButton>(event.cbutton.button));
            if (slot >= 0 && mask != 0) router.padButton(slot, mask, event.type == SDL_CONTROLLERBUTTONDOWN);
            // The event counts as handled even if the pad has no slot or the button no mask, so
            // the caller need not look at it further.
            return true;
        }
        case SDL_CONTROLLERAXISMOTION: {
            const int slot = slotOf(event.caxis.which);
            if (slot >= 0)
                axisMoved(slot, static_cast<SDL_GameControllerAxis>(event.caxis.axis), event.caxis.value,
                          router);
            return true;
        }
        default:
            return false;
    }
}

void CSdlGamepads::connect(int deviceIndex, CEventRouter& router)
{
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // Checked before opening, because SDL counts each open of a controller and a second one would
    // need its own close.
    if (slotOf(id) >= 0) return;  // already in a slot (SDL reports pads present at start twice)
    // The lowest empty slot wins: with pads in 0, 1 and 2, removing pad 1 lets the next pad take
    // slot 1, and pad 2 keeps its number.
    const auto freeSlot =
        std::find_if(std::begin(m_slots), std::end(m_slots), [](const SSlot& s) { return !s.controller; });
    if (freeSlot == std::end(m_slots)) return;  // a fifth pad has no slot
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller) return;
    *freeSlot = SSlot{};
    freeSlot->controller = controller;
    freeSlot->id = id;
    router.padConnected(static_cast<int>(freeSlot - std::begin(m_slots)), true);
}

void CSdlGamepads::disconnect(SDL_JoystickID id, CEventRouter& router)
{
    const int slot = slotOf(id);
    if (slot < 0) return;
    SDL_GameControllerClose(m_slots[slot].controller);
    // Clearing the slot also zeroes its axes and frees it for the next pad; the router is told
    // afterwards.
    m_slots[slot] = SSlot{};
    router.padConnected(slot, false);
}

void CSdlGamepads::axisMoved(int slot, SDL_GameControllerAxis axis, Sint16 value, CEventRouter& router)
{
    // The axis number indexes the slot's array, so it is checked before the value is stored.
    if (axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX) return;
    float* axes = m_slots[slot].axes;
    axes[axis] = axisValue(value);
    switch (axis) {
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
            router.padTrigger(slot, 0, axes[axis]);
            break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
            router.padTrigger(slot, 1, axes[axis]);
            break;
        case SDL_CONTROLLER_AXIS_LEFTX:
        case SDL_CONTROLLER_AXIS_LEFTY:
            // SDL's y grows downwards; the pad's grows upwards.
            router.padThumb(slot, 0, axes[SDL_CONTROLLER_AXIS_LEFTX], -axes[SDL_CONTROLLER_AXIS_LEFTY]);
            break;
        case SDL_CONTROLLER_AXIS_RIGHTX:
        case SDL_CONTROLLER_AXIS_RIGHTY:
            // Either axis event sends both halves, the other one from the stored values. A stick
            // pushed fully up arrives as -32768, becomes -1 and is sent as +1.
            router.padThumb(slot, 1, axes[SDL_CONTROLLER_AXIS_RIGHTX], -axes[SDL_CONTROLLER_AXIS_RIGHTY]);
            break;
        default:
            break;
    }
}

void CSdlGamepads::rumble(int pad, float strength, float milliseconds)
{
    if (pad < 0 || pad >= kSlots || !m_slots[pad].controller) return;
    // Clamping first keeps the conversion within Uint16: strength 0.5 gives 32767, and anything
    // above 1 gives 65535. Both motors get the same level.
    const auto level = static_cast<Uint16>(std::clamp(strength, 0.0f, 1.0f) * 65535.0f);
    // Limits the duration to between nothing and one hour, so the float always fits Uint32.
    const auto duration = static_cast<Uint32>(std::clamp(milliseconds, 0.0f, 3'600'000.0f));
    SDL_GameControllerRumble(m_slots[pad].controller, level, level, duration);
}

void CSdlGamepads::closeAll()
{
    // The router is not told about these pads. Emptied slots make a second call harmless, which
    // the destructor relies on after an earlier closeAll().
    for (SSlot& slot : m_slots) {
        if (slot.controller) SDL_GameControllerClose(slot.controller);
        slot = SSlot{};
    }
}

}  // namespace Vurne
