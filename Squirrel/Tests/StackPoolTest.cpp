// The stack pool's promise on memory: whatever threads came and went, the
// ranges it keeps for later threads hold at most kMaxWarmBytes of backed
// memory, counted page by page as the system reports it (mincore), including
// the pages a reused range still held from the thread before.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "sqpcheader.h"
#include "sqstackpool.h"
#include "sqvm.h"

namespace {

const size_t kPageBytes = (size_t)sysconf(_SC_PAGESIZE);
// Slots that fill a range's kept part: the most one thread's pages count.
constexpr size_t kKeptSlots = SQStackPool::kKeptBytes / sizeof(SQObjectPtr);
// Ranges whose kept parts fill what the pool keeps in all.
constexpr size_t kWarmRanges = SQStackPool::kMaxWarmBytes / SQStackPool::kKeptBytes;

// Backed bytes at the start of each range, as far as a thread here ever
// writes (twice the kept part).
size_t residentBytes(const std::set<SQObjectPtr*>& ranges)
{
    const size_t span = 2 * SQStackPool::kKeptBytes;
    std::vector<unsigned char> pages(span / kPageBytes);
    size_t resident = 0;
    for (SQObjectPtr* range : ranges) {
        if (mincore(range, span, pages.data()) != 0) ADD_FAILURE() << "mincore failed";
        for (unsigned char page : pages) resident += (page & 1) ? kPageBytes : 0;
    }
    return resident;
}

// Threads' stacks, each grown to its slot count, all live at once; they
// end in the order given, and every range they had is noted.
void runThreads(SQStackPool& pool, const std::vector<size_t>& slots, std::set<SQObjectPtr*>& ranges)
{
    std::vector<std::unique_ptr<SQStack>> stacks;
    for (size_t count : slots) {
        stacks.push_back(std::make_unique<SQStack>(&pool));
        ASSERT_TRUE(stacks.back()->resize(count));
        ranges.insert(stacks.back()->data());
    }
    for (std::unique_ptr<SQStack>& stack : stacks) stack.reset();
}

// A range comes back with what its last release kept backed: the pages its
// thread wrote, a page at least, the kept part at most; a range whose pages
// went back to the system (the pool kept enough already) holds none.
TEST(StackPool, AcquireSaysWhatARangeStillHolds)
{
    struct SCase {
        const char* name;
        size_t usedBytes;
        size_t held;
    };
    const SCase cases[] = {
        {"nothing written", 0, kPageBytes},
        {"part of a page", 100, kPageBytes},
        {"a few pages", 3 * kPageBytes + 1, 4 * kPageBytes},
        {"more than the kept part", 1024 * 1024, SQStackPool::kKeptBytes},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SQStackPool pool;
        size_t held = 1;
        SQObjectPtr* range = pool.Acquire(held);
        ASSERT_NE(range, nullptr);
        EXPECT_EQ(held, 0u) << "a range never used";
        pool.Release(range, c.usedBytes);
        EXPECT_EQ(pool.Acquire(held), range);
        EXPECT_EQ(held, c.held);
        pool.Release(range, held);
    }

    SQStackPool pool;
    std::vector<SQObjectPtr*> ranges(kWarmRanges + 1);
    size_t held = 0;
    for (SQObjectPtr*& range : ranges) ASSERT_NE(range = pool.Acquire(held), nullptr);
    for (SQObjectPtr* range : ranges) pool.Release(range, SQStackPool::kKeptBytes);
    for (size_t i = 0; i < kWarmRanges; ++i) {
        pool.Acquire(held);
        EXPECT_EQ(held, SQStackPool::kKeptBytes);
    }
    EXPECT_EQ(pool.Acquire(held), ranges.back());
    EXPECT_EQ(held, 0u) << "a range past what the pool keeps";
}

// Threads fill what the pool keeps; later threads reuse those ranges but
// write a slot each, while as many new threads fill new ranges. The reused
// ranges still hold their last threads' pages, and with those counted the
// pool keeps no more than it promises once every thread has ended.
TEST(StackPool, WhatTheEndedThreadsLeaveStaysWithinThePromise)
{
    SQStackPool pool;
    std::set<SQObjectPtr*> ranges;
    runThreads(pool, std::vector<size_t>(kWarmRanges, kKeptSlots), ranges);
    EXPECT_LE(residentBytes(ranges), SQStackPool::kMaxWarmBytes);

    std::vector<size_t> slots(kWarmRanges, 1);
    slots.resize(2 * kWarmRanges, kKeptSlots);
    runThreads(pool, slots, ranges);
    EXPECT_LE(residentBytes(ranges), SQStackPool::kMaxWarmBytes);
}

}  // namespace
