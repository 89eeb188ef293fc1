#pragma once
// SMotionQueueEntry: one entry of a motion layer's queue: the motion to start
// (one reference, null for the loop marker that sends the queue back to its
// start) and how long the layer waits after its last switch before starting
// it (-1: until the current motion has finished).
#include <cstdint>

namespace Vaskel {

class CModelAnimation;

struct SMotionQueueEntry {
    CModelAnimation* motion = nullptr;  // null: loop marker
    int32_t holdTime = -1;              // ms; -1 waits for the current motion to finish
    int32_t reserved = 0;
};

}  // namespace Vaskel
