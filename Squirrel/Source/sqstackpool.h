// Address ranges for the value stacks of one script machine's threads.
#pragma once

#include <cstddef>
#include <vector>

struct SQObjectPtr;

// A value stack never moves: the interpreter keeps references to its slots
// across calls that grow it. So each stack owns a range large enough for its
// largest size from the start, and only the part it uses is ever backed by
// memory.
//
// The ranges are carved from a few large reservations that the system backs
// page by page on first touch, so that one memory map serves many threads
// and the number of live threads is bounded by memory, not by the system's
// limit on maps. A stack that ends gives its range back here, and the next
// thread takes it without a system call. Memory stays bounded: a released
// range keeps at most its first kKeptBytes backed, and released ranges keep
// kMaxWarmBytes in all (a page at least counted for each); the pages of the
// ranges beyond that go back to the system at once. Reservations last as
// long as the pool (the machine's shared state).
struct SQStackPool {
    // Backed memory a released range keeps for its next thread.
    static constexpr size_t kKeptBytes = 64 * 1024;
    // Backed memory all released ranges keep together.
    static constexpr size_t kMaxWarmBytes = 16 * 1024 * 1024;

    SQStackPool();
    ~SQStackPool();
    SQStackPool(const SQStackPool&) = delete;
    SQStackPool& operator=(const SQStackPool&) = delete;

    // A range for a stack; null when no address space can be reserved.
    // heldBytes is how much of its start is still backed from its last
    // owner (0 for a range never used or whose pages went back), which the
    // range's release has to count as used.
    SQObjectPtr* Acquire(size_t& heldBytes);
    // Takes back a range of which at most the first usedBytes are backed:
    // the bytes its owner wrote, and at least the heldBytes it came with.
    void Release(SQObjectPtr* vals, size_t usedBytes);

private:
    struct Reservation {
        char* base;
        size_t bytes;
    };
    // Maps the next reservation; false when the system refuses even one range.
    bool Reserve();

    std::vector<Reservation> _reservations;
    char* _carve = nullptr;  // the last reservation's first range never handed out
    char* _carveEnd = nullptr;
    // A released range that kept keptBytes backed.
    struct WarmRange {
        SQObjectPtr* vals;
        size_t keptBytes;
    };
    size_t _nextStacks;  // ranges the next reservation holds
    size_t _pageBytes;
    std::vector<WarmRange> _warm;  // newest last: its pages are the likeliest cached
    size_t _warmBytes = 0;
    std::vector<SQObjectPtr*> _cold;
};
