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
// The ranges are carved from reservations that the system backs page by page
// on first touch, so that one memory map serves many threads; each
// reservation holds as many ranges as are in use when it is made, so that
// they grow with the threads alive. A stack that ends gives its range back
// here, and the next thread takes it without a system call. What the pool
// keeps for threads to come is bounded: at most kMaxKeptAddressBytes of
// address space (the kept ranges and the part of the latest reservation
// never handed out), of which each kept range keeps at most its first
// kKeptBytes backed. Address space beyond that goes back to the system as
// threads end, so that what a game needed at its peak serves its other
// allocations again (under an address-space limit or strict overcommit);
// the pages of a kept range beyond its kept part go back at once.
struct SQStackPool {
    // Backed memory a kept range holds for its next thread.
    static constexpr size_t kKeptBytes = 64 * 1024;
    // Address space the pool holds for threads to come once threads end.
    static constexpr size_t kMaxKeptAddressBytes = 128 * 1024 * 1024;

    SQStackPool();
    ~SQStackPool();
    SQStackPool(const SQStackPool&) = delete;
    SQStackPool& operator=(const SQStackPool&) = delete;

    // A range for a stack; null when no address space can be reserved.
    // heldBytes is how much of its start is still backed from its last
    // owner (0 for a range never used), which the range's release has to
    // count as used.
    SQObjectPtr* Acquire(size_t& heldBytes);
    // Takes back a range of which at most the first usedBytes are backed:
    // the bytes its owner wrote, and at least the heldBytes it came with.
    void Release(SQObjectPtr* vals, size_t usedBytes);

    // Ranges the pool keeps at most once threads end.
    static size_t MaxKeptRanges();

private:
    // Maps the next reservation; false when the system refuses even one range.
    bool Reserve();
    // Gives back the end of the latest reservation's part never handed
    // out, so that the part holds this many ranges at most.
    void ShrinkUncarved(size_t ranges);

    // The latest reservation's part never handed out.
    char* _carve = nullptr;
    char* _carveEnd = nullptr;
    size_t _inUse = 0;  // ranges handed out and not released
    size_t _pageBytes;
    // A released range that kept keptBytes backed.
    struct KeptRange {
        SQObjectPtr* vals;
        size_t keptBytes;
    };
    std::vector<KeptRange> _kept;  // newest last: its pages are the likeliest cached
};
