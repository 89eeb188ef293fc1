#pragma once
// A set of object addresses for the graph walks: open addressing with
// linear probing in one flat array, so that visiting a hundred thousand
// objects costs no allocation per object.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vaskel::Squirrel {

class CAddressSet {
public:
    CAddressSet() : slots(64, 0) {}

    // True when the address was not in the set yet. Address 0 is never stored.
    bool insert(uintptr_t address)
    {
        if ((count + 1) * 2 > slots.size()) grow();
        return place(slots, address);
    }

    bool contains(uintptr_t address) const
    {
        const size_t mask = slots.size() - 1;
        for (size_t i = hash(address) & mask;; i = (i + 1) & mask) {
            if (slots[i] == address) return true;
            if (slots[i] == 0) return false;
        }
    }

private:
    static size_t hash(uintptr_t address)
    {
        return static_cast<size_t>((address >> 4) * 0x9E3779B97F4A7C15ull >> 16);
    }

    bool place(std::vector<uintptr_t>& into, uintptr_t address)
    {
        const size_t mask = into.size() - 1;
        for (size_t i = hash(address) & mask;; i = (i + 1) & mask) {
            if (into[i] == address) return false;
            if (into[i] == 0) {
                into[i] = address;
                if (&into == &slots) ++count;
                return true;
            }
        }
    }

    void grow()
    {
        std::vector<uintptr_t> larger(slots.size() * 2, 0);
        for (uintptr_t address : slots)
            if (address) place(larger, address);
        slots.swap(larger);
    }

    std::vector<uintptr_t> slots;
    size_t count = 0;
};

}  // namespace Vaskel::Squirrel
