// The stack pool's promises on what ended threads leave behind: the ranges
// it keeps for later threads hold at most kKeptBytes of backed memory each
// and kMaxKeptBackedBytes together, counted page by page as the system
// reports it (mincore), including the pages a reused range still held from
// the thread before; the address space it holds for them goes back as a run
// ends (and within a run, what is beyond the run's crowd), but for a crowd
// that comes back, until it stops coming; and an allocation the system
// refuses gets all of it at once.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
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
const size_t kRangeBytes = SQStackPool::RangeBytes();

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

// Within a run, however many threads end, the ranges they leave hold at
// most kMaxKeptBackedBytes: past it, the pages of the ranges kept longest go
// back in batches, not with a system call per thread. Threads that wrote
// more than a range keeps give back the rest as they end, as before.
TEST(StackPool, ThreadsEndedWithinARunKeepFewPagesBacked)
{
    struct SCase {
        const char* name;
        size_t threads;  // alive at once
        size_t slots;    // each wrote
        size_t pageCallsAtMost;
    };
    const SCase cases[] = {
        {"a crowd that filled what each range keeps", 400, kKeptSlots, 400 / 4},
        {"deep threads", 400, 4 * kKeptSlots, 400 + 400 / 4},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SQStackPool pool;
        std::set<SQObjectPtr*> ranges;
        {
            SQStackPool::RunScope run(pool);
            runThreads(pool, std::vector<size_t>(c.threads, c.slots), ranges);
            EXPECT_LE(residentBytes(ranges), SQStackPool::kMaxKeptBackedBytes);
            EXPECT_LE(pool.GetStats().pagegivebacks, c.pageCallsAtMost);
            // The ranges come back with what they still hold, the newest
            // first, and none of them unusable.
            std::vector<std::unique_ptr<SQStack>> again;
            for (size_t i = 0; i < c.threads; ++i) {
                again.push_back(std::make_unique<SQStack>(&pool));
                ASSERT_TRUE(again.back()->resize(kKeptSlots));
            }
        }
        EXPECT_LE(residentBytes(ranges), SQStackPool::kMaxKeptBackedBytes);
    }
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

// System calls the pool made so far: maps asked for, and address space and
// pages given back.
size_t systemCalls(const SQStackPool& pool)
{
    const SQStackPool::Stats& stats = pool.GetStats();
    return stats.reservations + stats.givebacks + stats.pagegivebacks;
}

// Reservations a pool makes for `ranges` in use at once: each as large as
// what is in use, from one range up to what the pool keeps.
size_t reservationsFor(size_t ranges)
{
    size_t made = 0;
    for (size_t carved = 0; carved < ranges; ++made)
        carved += std::min(std::max(carved, (size_t)1), kKeptRanges);
    return made;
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
// keeps, and within a run while what ends stays within the live threads
// (once its first round gave back the part of the latest reservation never
// handed out). Each loop ends with its threads ended: what the run's end
// then finds spare beyond the bound goes back.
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
        EXPECT_EQ(systemCalls(pool), reservationsFor(40)) << "a reservation holds several ranges";
        std::optional<SQStackPool::RunScope> run;
        if (c.inRun) run.emplace(pool);
        churnRanges(pool, live, -c.churn);
        churnRanges(pool, live, c.churn);
        const size_t callsBefore = systemCalls(pool);
        for (int round = 0; round < 1000; ++round) {
            churnRanges(pool, live, -c.churn);
            churnRanges(pool, live, c.churn);
        }
        churnRanges(pool, live, -c.churn);
        EXPECT_EQ(systemCalls(pool), callsBefore);
        EXPECT_GE(pool.SpareBytes() / kRangeBytes, (size_t)c.churn) << "what ended is spare";
        run.reset();
        EXPECT_LE(pool.SpareBytes(), SQStackPool::kMaxKeptAddressBytes);
        churnRanges(pool, live, -(int)live.size());
    }
}

// A crowd of threads that ends within a run leaves its ranges for the next
// crowd of the same run (a script that makes crowds again and again, or a
// host's first call doing so): the crowds after the first take them without
// a system call, however the crowd ends. The outermost run's end gives back
// what is beyond what the pool keeps, neighbouring ranges in one call; a
// nested run's end gives back nothing.
TEST(StackPool, ACrowdThatComesBackWithinARunKeepsItsRanges)
{
    struct SCase {
        const char* name;
        int crowd;        // ranges taken in a nested run, then ended
        int endedAtOnce;  // of them, ended together before the rest
    };
    const SCase cases[] = {
        {"a crowd of twice what the pool keeps at most", 2 * (int)kKeptRanges, 1},
        {"a large crowd ending one by one", 20 * (int)kKeptRanges, 1},
        {"a large crowd ending half at once", 20 * (int)kKeptRanges, 10 * (int)kKeptRanges},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SQStackPool pool;
        std::vector<SQObjectPtr*> live;
        size_t callsAfterCrowds = 0;
        {
            SQStackPool::RunScope outer(pool);
            {
                SQStackPool::RunScope inner(pool);
                churnRanges(pool, live, c.crowd);
                churnRanges(pool, live, -c.crowd);
                // The first crowd's end may give back what its last
                // reservation held beyond it, once.
                EXPECT_LE(pool.GetStats().givebacks, 1u);
                const size_t callsAfterFirst = systemCalls(pool);
                for (int round = 0; round < 20; ++round) {
                    churnRanges(pool, live, c.crowd);
                    churnRanges(pool, live, -c.endedAtOnce);
                    while (!live.empty()) churnRanges(pool, live, -1);
                    EXPECT_LE(pool.SpareBytes() / kRangeBytes, kKeptRanges + (size_t)c.crowd)
                        << "what is spare follows the crowd";
                }
                EXPECT_EQ(systemCalls(pool), callsAfterFirst) << "the crowd came back to its ranges";
                callsAfterCrowds = systemCalls(pool);
            }
            EXPECT_EQ(systemCalls(pool), callsAfterCrowds) << "a nested run's end is not the run's";
            EXPECT_GE(pool.SpareBytes() / kRangeBytes, (size_t)c.crowd);
        }
        EXPECT_LE(pool.SpareBytes(), SQStackPool::kMaxKeptAddressBytes);
        EXPECT_GT(pool.GetStats().givebacks, 0u);
        EXPECT_LE(pool.GetStats().givebacks, reservationsFor((size_t)c.crowd)) << "neighbours together";
    }
}

// A run whose crowd is `crowd` threads alive at once, made `rounds` times
// one after another.
void runCrowd(SQStackPool& pool, int crowd, int rounds = 1)
{
    SQStackPool::RunScope run(pool);
    std::vector<SQObjectPtr*> live;
    for (int round = 0; round < rounds; ++round) {
        churnRanges(pool, live, crowd);
        churnRanges(pool, live, -crowd);
    }
}

// Crowds that come back run after run (a game's frames, and the other
// calls a frame makes between them) keep their ranges from their second
// coming on, without a system call, whatever the runs between them make.
TEST(StackPool, ACrowdThatComesBackKeepsItsRanges)
{
    struct SCase {
        const char* name;
        std::vector<int> crowds;  // of the runs of one frame, in order
    };
    const SCase cases[] = {
        {"a crowd every run", {50}},
        {"a crowd, then a run with none", {50, 0}},
        {"a crowd, then runs with none", {50, 0, 0, 0, 0}},
        {"crowds alternating large and small", {60, 20}},
        {"a crowd that varies from frame to frame", {40, 55, 0, 47, 60, 1}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SQStackPool pool;
        const auto frame = [&] {
            for (int crowd : c.crowds) runCrowd(pool, crowd);
        };
        for (int warmUp = 0; warmUp < 2; ++warmUp) frame();
        const size_t callsBefore = systemCalls(pool);
        for (int i = 0; i < 100; ++i) frame();
        EXPECT_EQ(systemCalls(pool), callsBefore);
        EXPECT_GT(pool.SpareBytes(), SQStackPool::kMaxKeptAddressBytes) << "the crowd's ranges are kept";
    }
}

// A crowd seen once goes back as its run ends; a crowd that stops coming
// is forgotten kRunsRemembered to twice as many runs after its last, and
// its ranges go back then, however many threads the runs after it start
// one at a time.
TEST(StackPool, ACrowdThatStopsComingIsForgotten)
{
    struct SCase {
        const char* name;
        int seen;       // runs that had the crowd, one after another
        int oneByOne;   // threads each run after it starts, one at a time
        size_t fewest;  // runs after it until its ranges go back, at least
        size_t most;    // and at most
    };
    const size_t remembered = SQStackPool::kRunsRemembered;
    const SCase cases[] = {
        {"a crowd seen once", 1, 0, 0, 0},
        {"a crowd seen twice, then runs with none", 2, 0, remembered, 2 * remembered},
        {"a crowd seen twice, then runs starting threads one at a time", 2, 60, remembered, 2 * remembered},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SQStackPool pool;
        for (int run = 0; run < c.seen; ++run) runCrowd(pool, 50);
        size_t runsAfter = 0;
        while (pool.SpareBytes() > SQStackPool::kMaxKeptAddressBytes && runsAfter <= 3 * remembered) {
            runCrowd(pool, 1, c.oneByOne);
            ++runsAfter;
        }
        EXPECT_GE(runsAfter, c.fewest);
        EXPECT_LE(runsAfter, c.most);
    }

    // Among crowds of 20 that keep coming, a crowd of 50 seen once leaves
    // what the crowds of 20 keep.
    SQStackPool pool;
    for (int run = 0; run < 10; ++run) runCrowd(pool, 20);
    runCrowd(pool, 50);
    EXPECT_EQ(pool.SpareBytes(), std::max((size_t)20, kKeptRanges) * kRangeBytes);
}

// Threads that live on through runs (a game's long animations) are no
// crowd: when they end, in a run of their own, their ranges go back as that
// run ends.
TEST(StackPool, ThreadsThatLiveOnThroughRunsAreNoCrowd)
{
    SQStackPool pool;
    std::vector<SQObjectPtr*> live;
    {
        SQStackPool::RunScope started(pool);
        churnRanges(pool, live, 50);
    }
    for (int run = 0; run < 3; ++run) {
        SQStackPool::RunScope meanwhile(pool);
    }
    {
        SQStackPool::RunScope ended(pool);
        churnRanges(pool, live, -50);
    }
    EXPECT_LE(pool.SpareBytes(), SQStackPool::kMaxKeptAddressBytes);
}

// A machine's first stack, and a pool's first range, take one range of
// address space: nothing is held spare before a second thread comes.
TEST(StackPool, TheFirstReservationTakesOneRange)
{
    SQStackPool pool;
    size_t held = 0;
    SQObjectPtr* range = pool.Acquire(held);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(pool.SpareBytes(), 0u);
    pool.Release(range, 0);

    script_test::Machine m;
    EXPECT_EQ(_ss(m.v)->_stackpool.SpareBytes(), 0u);
    EXPECT_EQ(_ss(m.v)->_stackpool.GetStats().reservations, 1u);
}

// Pools that each hold something spare: ranges ended threads left, the part
// of a reservation never handed out, a crowd's kept ranges.
struct SSparePools {
    SQStackPool ended, uncarved, crowd;
    std::vector<SQObjectPtr*> kept;
    std::vector<SQObjectPtr*> live;

    SSparePools()
    {
        size_t held = 0;
        for (int i = 0; i < 3; ++i) kept.push_back(ended.Acquire(held));
        for (SQObjectPtr* range : kept) ended.Release(range, 0);
        for (int i = 0; i < 3; ++i) live.push_back(uncarved.Acquire(held));
        for (int run = 0; run < 2; ++run) {
            SQStackPool::RunScope scope(crowd);
            std::vector<SQObjectPtr*> many;
            churnRanges(crowd, many, 20);
            churnRanges(crowd, many, -20);
        }
    }
    ~SSparePools()
    {
        for (SQObjectPtr* range : live) uncarved.Release(range, 0);
    }
    SSparePools(const SSparePools&) = delete;
    SSparePools& operator=(const SSparePools&) = delete;

    size_t spare() const { return ended.SpareBytes() + uncarved.SpareBytes() + crowd.SpareBytes(); }
};

// An allocation the system refused gets every spare range of every pool,
// once: through the call the script machine's allocator makes, and through
// the std::new_handler the pools install for every C++ allocation. With
// nothing spare the handler lets the allocation fail as it would have.
TEST(StackPool, ARefusedAllocationGetsEverySpareRange)
{
    struct SCase {
        const char* name;
        bool (*giveBack)();
    };
    const SCase cases[] = {
        {"the machine's allocator", [] { return SQStackPool::GiveBackEverySpare(); }},
        {"operator new's handler",
         [] {
             std::get_new_handler()();
             return true;
         }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SSparePools pools;
        ASSERT_GT(pools.spare(), 0u);
        ASSERT_GT(pools.uncarved.SpareBytes(), 0u);
        ASSERT_GT(pools.crowd.SpareBytes(), SQStackPool::kMaxKeptAddressBytes);
        EXPECT_TRUE(c.giveBack());
        EXPECT_EQ(pools.spare(), 0u);
        for (SQObjectPtr* range : pools.kept) EXPECT_FALSE(isMapped(range));
        for (SQObjectPtr* range : pools.live) EXPECT_TRUE(isMapped(range)) << "ranges in use stay";
        EXPECT_FALSE(SQStackPool::GiveBackEverySpare()) << "nothing is left to give";
        EXPECT_THROW(std::get_new_handler()(), std::bad_alloc);
        size_t held = 0;
        SQObjectPtr* range = pools.ended.Acquire(held);
        ASSERT_NE(range, nullptr) << "a pool that gave all back reserves again";
        pools.ended.Release(range, 0);
        runCrowd(pools.crowd, 20);
        EXPECT_LE(pools.crowd.SpareBytes(), SQStackPool::kMaxKeptAddressBytes)
            << "the crowd seen before is forgotten: this one is seen once";
    }
}

// The give-back may come from any system thread (a host's loader refused
// memory) while the machine's thread takes and returns ranges: the ranges
// in use stay usable, and the pool's count of what is spare stays true.
TEST(StackPool, AGiveBackFromAnotherThreadLeavesRangesInUseAlone)
{
    SQStackPool pool;
    std::atomic<bool> done{false};
    std::thread refusals([&done] {
        while (!done.load()) SQStackPool::GiveBackEverySpare();
    });
    std::vector<SQObjectPtr*> live;
    size_t held = 0;
    for (int round = 0; round < 2000; ++round) {
        for (int i = 0; i < 10; ++i) {
            SQObjectPtr* range = pool.Acquire(held);
            ASSERT_NE(range, nullptr);
            std::memset((void*)range, 0, 64);  // faults if the range went back
            live.push_back(range);
        }
        for (SQObjectPtr* range : live) pool.Release(range, 64);
        live.clear();
    }
    done.store(true);
    refusals.join();
    SQStackPool::GiveBackEverySpare();
    EXPECT_EQ(pool.SpareBytes(), 0u);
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

// A game's frames, each a run with a crowd of threads that stay alive past
// it (each holds itself: only the collector frees them), and the collection
// the host runs between frames: it is not a run, so the crowd's ranges stay
// for the next frame, which takes them without a system call.
TEST(StackPool, FramesWithACollectionBetweenThemKeepTheirCrowd)
{
    script_test::Machine m;
    ASSERT_TRUE(
        m.run("function body(self) { ::suspend(0) }\n"
              "function frame() {\n"
              "  for (local i = 0; i < 40; i++) { local th = ::newthread(body); th.call(th) }\n"
              "}\n"))
        << m.output();
    const auto frame = [&m] {
        ASSERT_TRUE(m.run("frame()")) << m.output();
        sq_collectgarbage(m.v);
    };
    for (int warmUp = 0; warmUp < 3; ++warmUp) frame();
    const SQStackPool& pool = _ss(m.v)->_stackpool;
    const size_t callsBefore = systemCalls(pool);
    for (int i = 0; i < 100; ++i) frame();
    EXPECT_EQ(systemCalls(pool), callsBefore);
    EXPECT_GT(pool.SpareBytes(), SQStackPool::kMaxKeptAddressBytes);
}

// The same through a machine: a host whose frames make one call with a
// crowd of threads and another with none, or with a smaller crowd, makes
// no system call for them once the crowds came twice.
TEST(StackPool, FramesOfCallsWithVaryingCrowdsMakeNoSystemCalls)
{
    struct SCase {
        const char* name;
        const char* first;
        const char* second;
    };
    const SCase cases[] = {
        {"a crowd of 200, then a call with none", "crowdOf(200)", "0"},
        {"crowds of 300 and 100", "crowdOf(300)", "crowdOf(100)"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        script_test::Machine m;
        ASSERT_TRUE(m.run(
            "function body() { ::suspend(0) }\n"
            "function crowdOf(count) {\n"
            "  local threads = array(count)\n"
            "  for (local i = 0; i < count; i++) { threads[i] = ::newthread(body); threads[i].call() }\n"
            "}\n"))
            << m.output();
        const auto frame = [&] {
            ASSERT_TRUE(m.run(c.first)) << m.output();
            ASSERT_TRUE(m.run(c.second)) << m.output();
        };
        for (int warmUp = 0; warmUp < 2; ++warmUp) frame();
        const SQStackPool& pool = _ss(m.v)->_stackpool;
        const size_t callsBefore = systemCalls(pool);
        for (int i = 0; i < 50; ++i) frame();
        EXPECT_EQ(systemCalls(pool), callsBefore);
    }
}

#if !defined(__SANITIZE_ADDRESS__)
// A script's ::resident(): the process's resident memory, as the system
// counts it, once malloc gave back the free memory it could: what the
// interpreter freed is no part of what the stack pool keeps.
SQInteger processResident(HSQUIRRELVM v)
{
    malloc_trim(0);
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    sq_pushinteger(v, (SQInteger)(resident * (long)kPageBytes));
    return 1;
}
#endif

// Thousands of threads that went 2,000 calls deep, alive together, ended
// and dropped within one run: the memory they leave resident is within a
// few MiB of the script's own before it started them.
TEST(StackPool, DeepThreadsEndedWithinARunLeaveLittleResident)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer holds freed memory in quarantine";
#else
    script_test::Machine m;
    sq_pushroottable(m.v);
    sq_pushstring(m.v, "resident", -1);
    sq_newclosure(m.v, processResident, 0);
    sq_newslot(m.v, -3, SQFalse);
    sq_pop(m.v, 1);
    const std::string grown = m.eval(
        "function deep(n) { return n == 0 ? 0 : 1 + deep(n - 1) }\n"
        "local before = ::resident()\n"
        "local threads = []\n"
        "for (local i = 0; i < 3000; i++) { local th = ::newthread(deep); th.call(2000); threads.append(th) "
        "}\n"
        "local alive = ::resident() - before\n"
        "threads = null\n"
        "return alive / 1048576 + \" \" + (::resident() - before) / 1048576\n");
    long long whileAlive = 0, afterwards = 0;
    ASSERT_TRUE(std::istringstream(grown) >> whileAlive >> afterwards) << grown;
    EXPECT_GE(whileAlive, 3000 * 64 / 1024) << "each thread's stack held more than a range keeps";
    EXPECT_LE(afterwards, (long long)(SQStackPool::kMaxKeptBackedBytes / (1024 * 1024)) + 4);
#endif
}

}  // namespace
