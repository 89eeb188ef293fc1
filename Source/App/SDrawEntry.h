#pragma once
// One entry of a task's draw list. The list is sorted by ascending
// priority, then ascending stamp; a new entry goes after its equals, so
// objects of equal priority and stamp draw in the order they were added.
#include <cstdint>

namespace Vaskel {

class CRenderingTaskObject;

struct SDrawEntry {
    uint32_t stamp;
    int32_t priority;
    CRenderingTaskObject* object;

    bool drawsBefore(const SDrawEntry& other) const
    {
        return priority != other.priority ? priority < other.priority : stamp < other.stamp;
    }
};

}  // namespace Vaskel
