// Script threads under an address-space limit (ulimit -v, RLIMIT_AS): what
// threads that ended reserved serves the game's other allocations again.
// Each case runs in a child process of its own, which sets the limit.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "AddressSpace.h"
#include "ScriptTestSupport.h"

namespace {

using script_test::Machine;

constexpr size_t kMiB = 1024 * 1024;
// Room the limit leaves the child: some 60 threads' stacks.
constexpr size_t kRoom = 1024 * kMiB;
// What the machine's stack pool may keep for threads to come.
constexpr size_t kKept = 128 * kMiB;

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

struct SOutcome {
    size_t before = 0;  // the largest block that could be mapped before the threads
    size_t after = 0;   // and after they ended
    std::string said;   // what the script returned
};

// In a child under the limit: the largest block before and after the script.
bool runInLimitedChild(const std::string& script, SOutcome& outcome)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        close(pipeEnds[0]);
        Machine m;
        const rlim_t limit = AddressSpace::inUse() + kRoom;
        const struct rlimit asLimit = {limit, limit};
        if (setrlimit(RLIMIT_AS, &asLimit) != 0) _exit(2);
        const size_t before = AddressSpace::largestMappable(2 * kRoom, kMiB);
        const std::string said = m.eval(script);
        const size_t after = AddressSpace::largestMappable(2 * kRoom, kMiB);
        const std::string report = std::to_string(before) + " " + std::to_string(after) + " " + said;
        const bool written = write(pipeEnds[1], report.data(), report.size()) == (ssize_t)report.size();
        _exit(written ? 0 : 3);
    }
    close(pipeEnds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, (size_t)n);
    close(pipeEnds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    std::istringstream in(report);
    in >> outcome.before >> outcome.after;
    std::getline(in >> std::ws, outcome.said);
    return true;
}

// Threads made and dropped leave at most what the pool keeps for the threads
// to come: what the child could map before, it can map again but for that,
// also after the limit stopped the threads ("cannot create a thread"), and
// again after a second round of threads.
TEST(ThreadAddressSpaceTest, EndedThreadsGiveTheirAddressSpaceBack)
{
    if (AddressSpace::kLimitsUnusable)
        GTEST_SKIP() << "AddressSanitizer's shadow exceeds any address-space limit";
    struct SCase {
        const char* name;
        int count;
        int rounds;
        std::string said;
    };
    const SCase cases[] = {
        {"a dozen at once", 12, 1, "12 none;"},
        {"28 at once, twice", 28, 2, "28 none;28 none;"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SOutcome outcome;
        ASSERT_TRUE(runInLimitedChild(threadScript(c.count, c.rounds), outcome));
        EXPECT_EQ(outcome.said, c.said);
        EXPECT_GE(outcome.before, kRoom / 2) << "the limit leaves the room it should";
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

}  // namespace
