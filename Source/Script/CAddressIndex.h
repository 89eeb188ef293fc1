#pragma once
// Positions of objects by address, for the state-file writer's lookup of
// every reference it writes: open addressing with linear probing in one flat
// array, so a lookup is a hash and usually one probe.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vaskel::Squirrel {

class CAddressIndex {
public:
    // Empties the index and makes room for `count` addresses without growing.
    void reset(size_t count)
    {
        size_t size = 16;
        while (size < count * 2) size *= 2;
        slots.assign(size, SSlot{});
    }

    void clear() { slots.clear(); }

    // Records the position of a non-zero address, replacing an earlier one.
    // Room for it must have been made with reset().
    void set(uintptr_t address, int32_t position)
    {
        const size_t mask = slots.size() - 1;
        for (size_t i = hash(address) & mask;; i = (i + 1) & mask) {
            if (slots[i].address == address || slots[i].address == 0) {
                slots[i] = SSlot{address, position};
                return;
            }
        }
    }

    // The recorded position, or -1.
    int32_t find(uintptr_t address) const
    {
        if (slots.empty() || address == 0) return -1;
        const size_t mask = slots.size() - 1;
        for (size_t i = hash(address) & mask;; i = (i + 1) & mask) {
            if (slots[i].address == address) return slots[i].position;
            if (slots[i].address == 0) return -1;
        }
    }

private:
    struct SSlot {
        uintptr_t address = 0;
        int32_t position = -1;
    };

    static size_t hash(uintptr_t address)
    {
        return static_cast<size_t>((address >> 4) * 0x9E3779B97F4A7C15ull >> 16);
    }

    std::vector<SSlot> slots;
};

}  // namespace Vaskel::Squirrel
