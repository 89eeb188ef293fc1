// Script threads under an address-space limit (ulimit -v, RLIMIT_AS): what
// threads that ended reserved serves the game's other allocations again.
// Each case runs in a guarded child process of its own, which sets the
// limit: a child that exhausts its address space on purpose and then hangs
// or spins fails the test instead of stalling the run.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "AddressSpace.h"
#include "GuardedChild.h"
#include "ScriptTestSupport.h"

namespace {

using script_test::Machine;

constexpr size_t kMiB = 1024 * 1024;
// Room the limit leaves the child: some 60 threads' stacks.
constexpr size_t kRoom = 1024 * kMiB;
// What the machine's stack pool may keep for threads to come.
constexpr size_t kKept = 128 * kMiB;
// The address space of a live thread's stack: a little over 16 MiB.
constexpr size_t kThreadBytes = 17 * kMiB;

// Makes up to `count` threads alive at once (until none can be made when
// negative), lets them all go and says how many it made and the error that
// stopped it; `rounds` times.
std::string threadScript(int count, int rounds)
{
    return "local said = \"\"\n"
           "for (local round = 0; round < " +
           std::to_string(rounds) +
           "; round++) {\n"
           "  local threads = [], error = \"none\"\n"
           "  while (threads.len() != " +
           std::to_string(count) +
           ") {\n"
           "    try { threads.append(::newthread(function() { return 1 })) } catch (e) { error = e; break }\n"
           "  }\n"
           "  said += threads.len() + \" \" + error + \";\"\n"
           "}\n"
           "return said\n";
}

// A steady population, as a game's animations: 40 threads wait suspended
// (in ::alive, which outlives the script); then, `rounds` times, 10 of them
// end and 10 new ones start. Says how many are alive.
std::string churnScript(int rounds)
{
    return "function body() { ::suspend(0); return 1 }\n"
           "::alive <- array(40)\n"
           "for (local i = 0; i < 40; i++) { ::alive[i] = ::newthread(body); ::alive[i].call() }\n"
           "for (local round = 0; round < " +
           std::to_string(rounds) +
           "; round++) {\n"
           "  local first = round * 10 % 40\n"
           "  for (local i = first; i < first + 10; i++) { ::alive[i].wakeup(); ::alive[i] = null }\n"
           "  for (local i = first; i < first + 10; i++) { ::alive[i] = ::newthread(body); ::alive[i].call() "
           "}\n"
           "}\n"
           "return ::alive.len() + \" alive\"\n";
}

struct SOutcome {
    size_t before = 0;     // the largest block that could be mapped before the threads
    size_t whileLive = 0;  // after the script, with the threads it kept in ::alive
    size_t after = 0;      // once those are dropped too
    std::string said;      // what the script returned
};

// In a child under the limit: the largest block before the script, after
// it and once the threads it kept are dropped.
bool runInLimitedChild(const std::string& script, SOutcome& outcome)
{
    const std::string report = GuardedChild::run([&script] {
        Machine m;
        const rlim_t limit = AddressSpace::inUse() + kRoom;
        const struct rlimit asLimit = {limit, limit};
        if (setrlimit(RLIMIT_AS, &asLimit) != 0) return std::string("no limit");
        const size_t before = AddressSpace::largestMappable(2 * kRoom, kMiB);
        const std::string said = m.eval(script);
        const size_t whileLive = AddressSpace::largestMappable(2 * kRoom, kMiB);
        m.eval("::alive <- null");
        const size_t after = AddressSpace::largestMappable(2 * kRoom, kMiB);
        return std::to_string(before) + " " + std::to_string(whileLive) + " " + std::to_string(after) + " " +
               said;
    });
    std::istringstream in(report);
    if (!(in >> outcome.before >> outcome.whileLive >> outcome.after)) {
        ADD_FAILURE() << "the child said: " << report;
        return false;
    }
    std::getline(in >> std::ws, outcome.said);
    return true;
}

// Threads made and dropped leave at most what the pool keeps for the threads
// to come: what the child could map before, it can map again but for that,
// also after the limit stopped the threads ("cannot create a thread"), and
// again after a second round of threads. Live threads hold their stacks and
// that much more, also after many have ended and started in their place.
TEST(ThreadAddressSpaceTest, EndedThreadsGiveTheirAddressSpaceBack)
{
    if (AddressSpace::kLimitsUnusable)
        GTEST_SKIP() << "AddressSanitizer's shadow exceeds any address-space limit";
    struct SCase {
        const char* name;
        std::string script;
        std::string said;
        size_t alive;  // threads alive after the script
    };
    const SCase cases[] = {
        {"a dozen at once", threadScript(12, 1), "12 none;", 0},
        {"28 at once, twice", threadScript(28, 2), "28 none;28 none;", 0},
        {"40 alive, 10 ending and 10 starting 1,000 times", churnScript(1000), "40 alive", 40},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SOutcome outcome;
        ASSERT_TRUE(runInLimitedChild(c.script, outcome));
        EXPECT_EQ(outcome.said, c.said);
        EXPECT_GE(outcome.before, kRoom / 2) << "the limit leaves the room it should";
        EXPECT_GE(outcome.whileLive + c.alive * kThreadBytes + kKept, outcome.before);
        EXPECT_GE(outcome.after + kKept, outcome.before);
    }

    SCOPED_TRACE("until none can be made, twice");
    SOutcome outcome;
    ASSERT_TRUE(runInLimitedChild(threadScript(-1, 2), outcome));
    int made[2] = {};
    char error[2][64] = {};
    ASSERT_EQ(
        std::sscanf(outcome.said.c_str(), "%d %63[^;];%d %63[^;];", &made[0], error[0], &made[1], error[1]),
        4)
        << outcome.said;
    for (int round = 0; round < 2; ++round) {
        EXPECT_GE(made[round], 20) << "threads fit in the room";
        EXPECT_STREQ(error[round], "cannot create a thread");
    }
    EXPECT_GE(outcome.after + kKept, outcome.before);
}

// What threads that ended within a script run reserved serves that run's
// own allocations: 28 threads held some 450 MiB of the 1 GiB, and a 600 MiB
// array made after they ended fits only once that went back.
TEST(ThreadAddressSpaceTest, ThreadsThatEndedServeTheRunsOwnAllocations)
{
    if (AddressSpace::kLimitsUnusable)
        GTEST_SKIP() << "AddressSanitizer's shadow exceeds any address-space limit";
    const std::string script =
        "local threads = []\n"
        "for (local i = 0; i < 28; i++) threads.append(::newthread(function() { return 1 }))\n"
        "threads = null\n"
        "return array(" +
        std::to_string(600 * kMiB / 16) + ").len() + \" made\"\n";
    SOutcome outcome;
    ASSERT_TRUE(runInLimitedChild(script, outcome));
    EXPECT_EQ(outcome.said, std::to_string(600 * kMiB / 16) + " made");
}

// In a child that sets a limit leaving `room` beyond what it has mapped,
// then makes a machine and runs the script: what the script returned.
std::string evalUnderFreshLimit(size_t room, const std::string& script)
{
    return GuardedChild::run([room, &script] {
        const rlim_t limit = AddressSpace::inUse() + room;
        const struct rlimit asLimit = {limit, limit};
        if (setrlimit(RLIMIT_AS, &asLimit) != 0) return std::string("no limit");
        Machine m;
        return m.eval(script);
    });
}

// The largest allocation a script can make under a limit: the machine's own
// stack takes one range of the room and holds nothing spare, a live thread
// one more, and what threads that ended left serves any allocation, also
// one that is not the machine's (a blob's bytes), within the same run.
TEST(ThreadAddressSpaceTest, AScriptCanAllocateAllTheRoomButItsLiveStacks)
{
    if (AddressSpace::kLimitsUnusable)
        GTEST_SKIP() << "AddressSanitizer's shadow exceeds any address-space limit";
    // A live stack's range, and what the machine and the script need besides.
    constexpr size_t kStack = 17 * kMiB;
    constexpr size_t kSlack = 8 * kMiB;
    constexpr size_t kLimitRoom = 640 * kMiB;
    const auto arrayOf = [](size_t bytes) { return "array(" + std::to_string(bytes / 16) + ").len()"; };
    const auto blobOf = [](size_t bytes) { return "blob(" + std::to_string(bytes) + ").len()"; };
    struct SCase {
        const char* name;
        std::string script;
        size_t made;
    };
    const size_t withNone = kLimitRoom - kStack - kSlack;
    const size_t withOne = withNone - kStack;
    const std::string endedThreads =
        "local threads = []\n"
        "for (local i = 0; i < 24; i++) threads.append(::newthread(function() { return 1 }))\n"
        "threads = null\n";
    const SCase cases[] = {
        {"an array, no thread", "return " + arrayOf(withNone), withNone / 16},
        {"an array, one live thread",
         "::t <- ::newthread(function() { ::suspend(0) })\n::t.call()\nreturn " + arrayOf(withOne),
         withOne / 16},
        {"an array after 24 threads ended", endedThreads + "return " + arrayOf(withNone), withNone / 16},
        {"a blob after 24 threads ended", endedThreads + "return " + blobOf(withNone), withNone},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(evalUnderFreshLimit(kLimitRoom, c.script), std::to_string(c.made));
    }
}

}  // namespace
