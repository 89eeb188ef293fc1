// The stack pool's promises on what ended threads leave behind: the ranges
// it keeps for later threads hold at most kKeptBytes of backed memory each,
// counted page by page as the system reports it (mincore), including the
// pages a reused range still held from the thread before; and the pool
// holds at most kMaxKeptAddressBytes of address space for them, whatever
// number of threads was alive before.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AddressSpace.h"
#include "sqpcheader.h"
#include "sqstackpool.h"
#include "sqvm.h"

namespace {

const size_t kPageBytes = (size_t)sysconf(_SC_PAGESIZE);
// Slots that fill a range's kept part: the most one thread's pages count.
constexpr size_t kKeptSlots = SQStackPool::kKeptBytes / sizeof(SQObjectPtr);
const size_t kKeptRanges = SQStackPool::MaxKeptRanges();

// Backed bytes at the start of each range, as far as a thread here ever
// writes (twice the kept part); a range given back to the system has none.
size_t residentBytes(const std::set<SQObjectPtr*>& ranges)
{
    const size_t span = 2 * SQStackPool::kKeptBytes;
    std::vector<unsigned char> pages(span / kPageBytes);
    size_t resident = 0;
    for (SQObjectPtr* range : ranges) {
        if (mincore(range, span, pages.data()) != 0) {
            if (errno != ENOMEM) ADD_FAILURE() << "mincore failed";
            continue;
        }
        for (unsigned char page : pages) resident += (page & 1) ? kPageBytes : 0;
    }
    return resident;
}

bool isMapped(SQObjectPtr* range)
{
    unsigned char page = 0;
    return mincore(range, kPageBytes, &page) == 0;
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
// thread wrote, a page at least, the kept part at most; a range past what
// the pool keeps goes back to the system, and the next thread gets a range
// that holds nothing.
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
    std::vector<SQObjectPtr*> ranges(kKeptRanges + 1);
    size_t held = 0;
    for (SQObjectPtr*& range : ranges) ASSERT_NE(range = pool.Acquire(held), nullptr);
    for (SQObjectPtr* range : ranges) pool.Release(range, SQStackPool::kKeptBytes);
    EXPECT_FALSE(isMapped(ranges.back())) << "the range past what the pool keeps";
    for (size_t i = 0; i < kKeptRanges; ++i) {
        EXPECT_TRUE(isMapped(ranges[i]));
        pool.Acquire(held);
        EXPECT_EQ(held, SQStackPool::kKeptBytes);
    }
    EXPECT_NE(pool.Acquire(held), nullptr);
    EXPECT_EQ(held, 0u) << "a range past what the pool keeps";
}

// Threads fill what the pool keeps; later threads reuse those ranges but
// write a slot each, while as many new threads fill new ranges. The reused
// ranges still hold their last threads' pages, and with those counted the
// pool keeps no more than it promises once every thread has ended.
TEST(StackPool, WhatTheEndedThreadsLeaveStaysWithinThePromise)
{
    const size_t promised = kKeptRanges * SQStackPool::kKeptBytes;
    SQStackPool pool;
    std::set<SQObjectPtr*> ranges;
    runThreads(pool, std::vector<size_t>(kKeptRanges, kKeptSlots), ranges);
    EXPECT_LE(residentBytes(ranges), promised);

    std::vector<size_t> slots(kKeptRanges, 1);
    slots.resize(2 * kKeptRanges, kKeptSlots);
    runThreads(pool, slots, ranges);
    EXPECT_LE(residentBytes(ranges), promised);
}

// Bursts of threads alive at once, each burst ended before the next: once
// each has ended, the pool holds no more address space than it promises
// (the ranges it keeps and what is left of its latest reservation), however
// many ranges the burst needed and however its reservations were split.
TEST(StackPool, EndedThreadsGiveTheirAddressSpaceBack)
{
    struct SCase {
        const char* name;
        std::vector<size_t> bursts;  // threads alive at once in each
    };
    const SCase cases[] = {
        {"one at a time", {1, 1, 1, 1}},
        {"fewer than a reservation", {3}},
        {"as many as the pool keeps, and one more", {kKeptRanges, kKeptRanges + 1}},
        {"bursts that grow", {5, 13, 29, 61}},
        {"a large burst, then small ones", {61, 2, 9}},
    };
    // Besides the pool, the test's own allocations may map a little.
    constexpr size_t kSlack = 8 * 1024 * 1024;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = AddressSpace::inUse();
        ASSERT_GT(before, 0u) << "the address space in use cannot be read";
        SQStackPool pool;
        std::set<SQObjectPtr*> ranges;
        for (size_t threads : c.bursts) {
            SCOPED_TRACE("a burst of " + std::to_string(threads));
            runThreads(pool, std::vector<size_t>(threads, 1), ranges);
            EXPECT_LE(AddressSpace::inUse(), before + SQStackPool::kMaxKeptAddressBytes + kSlack);
        }
    }
}

}  // namespace
