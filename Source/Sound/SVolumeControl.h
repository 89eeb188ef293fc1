#pragma once
// SVolumeControl: the share of the sound groups in one sound's volume. The
// owner (a sound, a movie sprite) writes playing/changed/first and its sound
// type; the manager's frame update computes the product of the linked groups'
// volumes and the ducking level, which fades with the control's own fade
// settings. The owner sends groupProduct x type volume x level x its own
// volume to the device whenever isChanging() says so.
#include <vector>

#include "Sound/SSoundGroupLink.h"
#include "Tween/CTweenValue.h"

namespace Vaskel {

struct SSoundGroup;
struct SSoundTypeVolume;

struct SVolumeControl {
    SVolumeControl() { level.start(1.0f, 1.0f, 0u, 0); }

    // Joins a group, or updates the link when already a member; the factor
    // is clamped to 0..1. A null group does nothing.
    void addGroup(float duckFactor, const int& priority, SSoundGroup* group);
    // 1 when the owner must send its volume again this frame.
    int isChanging() const;
    // The frame's group product and ducking level.
    void update();

    std::vector<SSoundGroupLink> links;  // at most one per group
    // The ducking level; its rate stays 1 (a sound's time scale does not
    // reach it).
    CTweenValue1D level;
    unsigned fadeUpMs = 100;
    int fadeUpEasing = 0;
    unsigned fadeDownMs = 100;
    int fadeDownEasing = 0;
    int playing = 0;                         // the owner is audible
    int changed = 1;                         // the owner must send its volume this frame
    int first = 1;                           // the next update jumps to its target level
    int silent = 0;                          // the last update found the owner silent
    SSoundTypeVolume* typeVolume = nullptr;  // null: factor 1.0
    float groupProduct = 1.0f;

private:
    bool isSilent() const;
    float duckedTarget() const;
    void fadeTowards(float target);
};

}  // namespace Vaskel
