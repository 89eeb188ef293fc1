// The C-stack guard where the running thread's stack is not what the thread
// library reports: bounds that cannot be read, frames on a stack of their
// own, and a main stack whose room the address space no longer has.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <string>

#include "AddressSpace.h"
#include "ScriptTestSupport.h"
#include "TestPaths.h"
#include "ThreadWithStack.h"
#include "sqcstack.h"

namespace {

using script_test::Machine;

// Nests up to 45 calls in each script thread before it starts the next, so
// that it reaches the end of a large stack with few threads.
// The innermost level's error is returned and printed.
const char* const kDeepRecursion =
    "function down(n) {\n"
    "  try {\n"
    "    return n % 45 == 44 ? ::newthread(down).call(n + 1) : down.call(this, n + 1)\n"
    "  } catch (e) {\n"
    "    return e\n"
    "  }\n"
    "}\n"
    "print(down(0))\n";

// Runs kDeepRecursion with the thread's stack bounds taken as unreadable,
// and puts the thread's guard back as it was.
std::string recursionWithUnreadableBounds()
{
    SQCStackResetForTests(true);
    std::string output;
    {
        Machine m;
        m.run(kDeepRecursion);
        output = m.output();
    }
    SQCStackResetForTests(false);
    return output;
}

// Without its stack's bounds the guard estimates them: the main thread's
// from its stack limit, another thread's as a small stack below the frame
// of its first check. It never stops checking.
TEST(CStackGuardTest, UnreadableBoundsAreEstimated)
{
    EXPECT_EQ(recursionWithUnreadableBounds(), "stack overflow");

    std::string onThread;
    ASSERT_TRUE(ThreadWithStack::run(256 * 1024, [&] { onThread = recursionWithUnreadableBounds(); }));
    EXPECT_EQ(onThread, "stack overflow");
}

struct SCoroutine {
    ucontext_t caller;
    ucontext_t own;
    std::string output;
};

SCoroutine* g_coroutine = nullptr;

void runScriptsOnCoroutine()
{
    Machine m;
    m.run(
        "function f(n) { return n == 0 ? 0 : 1 + f(n - 1) }\n"
        "print(f(50) + \" \" + \"abc\".len() + \" \")\n"
        "try { compilestring(\"return 1\"); print(\"compiled\") } catch (e) { print(e) }\n");
    g_coroutine->output = m.output();
}

// A frame on a stack the thread library does not know (a coroutine's, here
// one made by makecontext) is not taken as being past the thread's stack.
TEST(CStackGuardTest, AFrameOnAStackOfItsOwnIsNoOverflow)
{
    constexpr size_t kStackBytes = 1024 * 1024;
    void* stack =
        mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    ASSERT_NE(stack, MAP_FAILED);
    SCoroutine coroutine;
    g_coroutine = &coroutine;
    ASSERT_EQ(getcontext(&coroutine.own), 0);
    coroutine.own.uc_stack.ss_sp = stack;
    coroutine.own.uc_stack.ss_size = kStackBytes;
    coroutine.own.uc_link = &coroutine.caller;
    makecontext(&coroutine.own, runScriptsOnCoroutine, 0);
    ASSERT_EQ(swapcontext(&coroutine.caller, &coroutine.own), 0);
    g_coroutine = nullptr;
    munmap(stack, kStackBytes);
    EXPECT_EQ(coroutine.output, "50 3 compiled");
}

// Fills the address space with arrays until "out of memory" (halving their
// size down to 64 KiB), then compiles and runs `depth` nested parentheses
// (ARGS[0]) while the arrays are held, and prints the value or the error.
const char* const kNestingWhenFull =
    "local depth = ARGS[0].tointeger()\n"
    "local open = \"\", close = \"\", openChunk = \"(\", closeChunk = \")\"\n"
    "for (local d = depth; d > 0; d = d >> 1) {\n"
    "  if (d & 1) { open += openChunk; close += closeChunk }\n"
    "  openChunk += openChunk\n"
    "  closeChunk += closeChunk\n"
    "}\n"
    "local nested = \"return \" + open + \"1\" + close\n"
    "local held = []\n"
    "for (local size = 1 << 16; size >= 4096; size /= 2) {\n"
    "  try { while (true) held.append(array(size)) } catch (e) {}\n"
    "}\n"
    "local said\n"
    "try { said = compilestring(nested)() } catch (e) { said = e }\n"
    "held = null\n"
    "print(said)\n";

struct SLimitedRun {
    int signal = 0;  // the signal that ended it, 0 when it exited
    std::string output;
};

// Runs the stand-alone interpreter, started afresh as a game is, under an
// address-space limit; the run ends with SIGALRM if it outlasts the guard.
SLimitedRun runSqUnderLimit(const std::string& script, const std::string& argument, rlim_t addressLimit)
{
    SLimitedRun run;
    const std::string sq = (TestPaths::binaryDir() / "Squirrel" / "sq").string();
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return run;
    const pid_t pid = fork();
    if (pid < 0) return run;
    if (pid == 0) {
        const struct rlimit address = {addressLimit, addressLimit};
        if (setrlimit(RLIMIT_AS, &address) != 0) _exit(126);
        dup2(pipeEnds[1], STDOUT_FILENO);
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        alarm(60);  // kept across exec
        char* const arguments[] = {const_cast<char*>(sq.c_str()), const_cast<char*>(script.c_str()),
                                   const_cast<char*>(argument.c_str()), nullptr};
        execv(sq.c_str(), arguments);
        _exit(127);
    }
    close(pipeEnds[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, (size_t)n);
    close(pipeEnds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) run.signal = -1;
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

// A script that has taken all the address space a limit leaves, and then
// nests, finds the main thread's stack that the guard counts on already
// there: the guard made it real at its first check. Nesting within it
// works, nesting past it is a "stack overflow", never a fault.
TEST(CStackGuardTest, NestingWhenTheAddressSpaceIsFullIsNoFault)
{
    if (AddressSpace::kLimitsUnusable)
        GTEST_SKIP() << "AddressSanitizer's shadow exceeds any address-space limit";
    const std::string script = (TestPaths::makeTempDir("cstack-full") / "nesting.nut").string();
    std::ofstream(script) << kNestingWhenFull;
    struct SCase {
        const char* depth;
        const char* said;
    };
    const SCase cases[] = {
        {"320", "1"}, {"131072", "stack overflow"},  // some 100 MiB of the compiler's frames
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.depth) + " nested parentheses");
        const SLimitedRun run = runSqUnderLimit(script, c.depth, 256u * 1024 * 1024);
        EXPECT_EQ(run.signal, 0) << run.output;
        EXPECT_EQ(run.output, c.said);
    }
}

}  // namespace
