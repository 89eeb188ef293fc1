#include "NewFileRegistry.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

namespace Platform::NewFileRegistry {

namespace {

// Enough for every output of a tool's run at once.
constexpr int kSlots = 256;
constexpr std::size_t kLongestPath = 4096;  // PATH_MAX, with its terminating zero

enum ESlotState : int { kFree, kFilling, kHeld };

struct SSlot {
    std::atomic<int> state{kFree};
    char path[kLongestPath];
};
static_assert(std::atomic<int>::is_always_lock_free);

SSlot g_slots[kSlots];

}  // namespace

int Add(const char* path)
{
    const std::size_t length = std::strlen(path);
    if (length >= kLongestPath) return -1;
    for (int slot = 0; slot < kSlots; ++slot) {
        int expected = kFree;
        if (!g_slots[slot].state.compare_exchange_strong(expected, kFilling)) continue;
        std::memcpy(g_slots[slot].path, path, length + 1);
        g_slots[slot].state.store(kHeld);
        return slot;
    }
    return -1;
}

void Remove(int slot)
{
    if (slot >= 0 && slot < kSlots) g_slots[slot].state.store(kFree);
}

void RemoveAll()
{
    for (SSlot& slot : g_slots)
        if (slot.state.load() == kHeld) ::unlink(slot.path);
}

}  // namespace Platform::NewFileRegistry
