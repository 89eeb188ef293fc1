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
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AddressSpace.h"
#include "ScriptTestSupport.h"
#include "sqpcheader.h"
#include "sqstackpool.h"
#include "sqstate.h"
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
// thread wrote, a page at least, the kept part at most; past what the pool
// keeps, the range kept longest goes back to the system, and the next thread
// gets a range that holds nothing.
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
    EXPECT_FALSE(isMapped(ranges.front())) << "the range kept longest, past what the pool keeps";
    for (size_t i = 1; i <= kKeptRanges; ++i) {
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

// System calls the pool made so far: maps asked for and give-backs.
size_t systemCalls(const SQStackPool& pool)
{
    return pool.GetStats().reservations + pool.GetStats().givebacks;
}

// Takes `count` ranges into `live`, or gives back its last `-count`.
void churnRanges(SQStackPool& pool, std::vector<SQObjectPtr*>& live, int count)
{
    size_t held = 0;
    for (; count > 0; --count) {
        live.push_back(pool.Acquire(held));
        ASSERT_NE(live.back(), nullptr);
    }
    for (; count < 0; ++count) {
        pool.Release(live.back(), held);
        live.pop_back();
    }
}

// A population of threads that churns around its level makes no system
// call per thread: outside a run while what ends stays within what the pool
// keeps (once its first round gave back the part of the latest reservation
// never handed out), and within a run whatever ends.
TEST(StackPool, ThreadsThatComeAndGoMakeNoSystemCallEach)
{
    struct SCase {
        const char* name;
        bool inRun;
        int churn;  // ranges ended, then started, each round
    };
    const SCase cases[] = {
        {"outside a run, within what the pool keeps", false, (int)kKeptRanges},
        {"within a run, past what the pool keeps", true, 3 * (int)kKeptRanges},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SQStackPool pool;
        std::vector<SQObjectPtr*> live;
        churnRanges(pool, live, 40);
        EXPECT_LE(systemCalls(pool), 40 / kKeptRanges + 1) << "a reservation holds several ranges";
        std::optional<SQStackPool::RunScope> run;
        if (c.inRun) run.emplace(pool);
        churnRanges(pool, live, -c.churn);
        churnRanges(pool, live, c.churn);
        const size_t callsBefore = systemCalls(pool);
        for (int round = 0; round < 1000; ++round) {
            churnRanges(pool, live, -c.churn);
            churnRanges(pool, live, c.churn);
        }
        EXPECT_EQ(systemCalls(pool), callsBefore);
        run.reset();
        EXPECT_LE(pool.SpareBytes(), SQStackPool::kMaxKeptAddressBytes);
        churnRanges(pool, live, -(int)live.size());
    }
}

// What the threads that end within a run leave stays in the pool until the
// outermost run ends, which gives back the surplus at once, neighbouring
// ranges in one call.
TEST(StackPool, ARunGivesBackWhatItsThreadsLeftWhenItEnds)
{
    SQStackPool pool;
    std::vector<SQObjectPtr*> live;
    {
        SQStackPool::RunScope outer(pool);
        {
            SQStackPool::RunScope inner(pool);
            churnRanges(pool, live, 40);
            churnRanges(pool, live, -40);
        }
        EXPECT_GT(pool.SpareBytes(), SQStackPool::kMaxKeptAddressBytes);
        EXPECT_EQ(pool.GetStats().givebacks, 0u);
    }
    EXPECT_LE(pool.SpareBytes(), SQStackPool::kMaxKeptAddressBytes);
    EXPECT_GE(pool.GetStats().givebacks, 1u);
    EXPECT_LE(pool.GetStats().givebacks, pool.GetStats().reservations) << "neighbours go back together";
}

// A crowd that comes back run after run (a game's frames) keeps its ranges
// from the second run on, without a system call; the first run that starts
// fewer threads gives them back.
TEST(StackPool, ACrowdThatComesBackEveryRunKeepsItsRanges)
{
    SQStackPool pool;
    std::vector<SQObjectPtr*> live;
    const auto crowdRun = [&] {
        SQStackPool::RunScope run(pool);
        churnRanges(pool, live, 40);
        churnRanges(pool, live, -40);
    };
    crowdRun();
    EXPECT_LE(pool.SpareBytes(), SQStackPool::kMaxKeptAddressBytes) << "a crowd seen once goes back";
    crowdRun();
    const size_t callsBefore = systemCalls(pool);
    for (int run = 0; run < 100; ++run) crowdRun();
    EXPECT_EQ(systemCalls(pool), callsBefore);
    EXPECT_GT(pool.SpareBytes(), SQStackPool::kMaxKeptAddressBytes) << "the crowd's ranges are kept";
    {
        SQStackPool::RunScope quiet(pool);
    }
    EXPECT_LE(pool.SpareBytes(), SQStackPool::kMaxKeptAddressBytes);
}

// The same through a machine: scripts that keep 40 threads alive, 10 of
// which end and 10 start in their place, in one run or a run each round
// (as a game's frames), make the system calls of the population only.
TEST(StackPool, AScriptsChurningThreadsMakeFewSystemCalls)
{
    const std::string population =
        "function body() { ::suspend(0); return 1 }\n"
        "::alive <- array(40)\n"
        "function start(i) { ::alive[i] = ::newthread(body); ::alive[i].call() }\n"
        "function round(r) {\n"
        "  local first = r * 10 % 40\n"
        "  for (local i = first; i < first + 10; i++) { ::alive[i].wakeup(); ::alive[i] = null }\n"
        "  for (local i = first; i < first + 10; i++) start(i)\n"
        "}\n"
        "for (local i = 0; i < 40; i++) start(i)\n";
    struct SCase {
        const char* name;
        int runs;
        std::string script;
    };
    const SCase cases[] = {
        {"5,000 rounds in one run", 1, "for (local r = 0; r < 5000; r++) round(r)"},
        {"a run each round", 5000, "round(::r++)"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        script_test::Machine m;
        ASSERT_TRUE(m.run(population + "::r <- 0\n")) << m.output();
        const SQStackPool& pool = _ss(m.v)->_stackpool;
        const size_t callsForThePopulation = systemCalls(pool);
        for (int run = 0; run < c.runs; ++run) ASSERT_TRUE(m.run(c.script)) << m.output();
        EXPECT_LE(systemCalls(pool), 2 * callsForThePopulation);
    }
}

}  // namespace
