// The C-stack guard where the running thread's stack is not what the thread
// library reports: bounds that cannot be read, and frames on a stack of
// their own.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <cstddef>
#include <string>

#include "ScriptTestSupport.h"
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

}  // namespace
