// The C-stack guard where the running thread's stack is not what the thread
// library reports: bounds that cannot be read, and frames on a stack of
// their own; and the main thread's stack when the address space is full.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "AddressSpace.h"
#include "GuardedChild.h"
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

// Fills the address space with arrays until "out of memory" (halving their
// size down to 64 KiB), then compiles and runs `depth` nested parentheses
// while the arrays are held, and returns the value or the error.
std::string nestWhenFull(size_t depth)
{
    Machine m;
    m.run(
        "local held = []\n"
        "for (local size = 1 << 16; size >= 4096; size /= 2) {\n"
        "  try { while (true) held.append(array(size)) } catch (e) {}\n"
        "}\n"
        "local said\n"
        "try { said = compilestring(\"return " +
        std::string(depth, '(') + "1" + std::string(depth, ')') +
        "\")() } catch (e) { said = e }\n"
        "held = null\n"
        "print(said)\n");
    return m.output();
}

// With no descriptor to spare, the guard can read neither the main stack's
// bounds nor the address space in use, and estimates them; it still makes
// the stack it counts on real at its first check, before the script fills
// the address space, so that nesting afterwards ends in an error, never a
// fault. Each case runs in a child under an address-space limit, with no
// descriptor left at all.
TEST(CStackGuardTest, NestingWithNoDescriptorLeftWhenTheAddressSpaceIsFullIsNoFault)
{
    if (AddressSpace::kLimitsUnusable)
        GTEST_SKIP() << "AddressSanitizer's shadow exceeds any address-space limit";
    constexpr rlim_t kMiB = 1024 * 1024;
    const struct {
        const char* name;
        rlim_t stack;
    } stacks[] = {{"a 1 MiB stack", kMiB}, {"an 8 MiB stack", 8 * kMiB}, {"no stack limit", RLIM_INFINITY}};
    const struct {
        size_t depth;
        std::vector<std::string> said;
    } nestings[] = {
        {320, {"1"}},
        {400000, {"stack overflow", "out of memory"}},  // more frames than any of these stacks holds
    };
    for (const auto& stack : stacks) {
        for (const auto& nesting : nestings) {
            SCOPED_TRACE(std::string(stack.name) + ", " + std::to_string(nesting.depth) +
                         " nested parentheses");
            const std::string said = GuardedChild::run([&] {
                SQCStackResetForTests(false);
                const rlim_t address = AddressSpace::inUse() + 384 * kMiB;
                rlimit limit = {stack.stack, stack.stack};
                if (setrlimit(RLIMIT_STACK, &limit) != 0) return std::string("no stack limit");
                limit = {address, address};
                if (setrlimit(RLIMIT_AS, &limit) != 0) return std::string("no address-space limit");
                if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("no descriptor limit");
                limit.rlim_cur = 0;
                if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("no descriptor limit");
                return nestWhenFull(nesting.depth);
            });
            EXPECT_NE(std::find(nesting.said.begin(), nesting.said.end(), said), nesting.said.end()) << said;
        }
    }
}

// The main thread's stack as the system maps it: [low, top).
struct SMappedStack {
    uintptr_t low = 0;
    uintptr_t top = 0;
};

SMappedStack mappedMainStack()
{
    std::ifstream maps("/proc/self/maps");
    SMappedStack stack;
    for (std::string line; std::getline(maps, line);) {
        if (line.find("[stack]") == std::string::npos) continue;
        std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR, &stack.low, &stack.top);
    }
    return stack;
}

// Where the guard has to estimate the main stack's bounds and finds a page
// mapped at the bound, that page counts only when the stack reaches it with
// no hole between. Here another mapping lies below the stack within its
// limit, with a hole above it; the stack can only grow down to some way
// above that mapping, and nesting past it is an error, never a fault. Run in
// a child under an address-space limit, so that the guard makes the stack
// it counts on real.
TEST(CStackGuardTest, AMappingBelowTheStackIsNotTakenForTheStack)
{
    if (AddressSpace::kLimitsUnusable)
        GTEST_SKIP() << "AddressSanitizer's shadow exceeds any address-space limit";
    constexpr size_t kMiB = 1024 * 1024;
    const std::string said = GuardedChild::run([] {
        // The other mapping takes the 3 MiB from 8 MiB below the stack's
        // lowest page, which the stack limit reaches; the stack's guard gap
        // takes the MiB above it.
        const SMappedStack stack = mappedMainStack();
        if (stack.low < 8 * kMiB) return std::string("no stack found");
        const rlim_t stackLimit = stack.top - stack.low + 8 * kMiB;
        void* wanted = reinterpret_cast<void*>(stack.low - 8 * kMiB);
        void* other = mmap(wanted, 3 * kMiB, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (other != wanted) return std::string("no room for the other mapping");
        SQCStackResetForTests(true);
        rlimit limit = {stackLimit, stackLimit};
        if (setrlimit(RLIMIT_STACK, &limit) != 0) return std::string("no stack limit");
        const rlim_t address = AddressSpace::inUse() + 256 * kMiB;
        limit = {address, address};
        if (setrlimit(RLIMIT_AS, &limit) != 0) return std::string("no address-space limit");
        Machine m;
        m.run("try { print(compilestring(\"return " + std::string(100000, '(') + "1" +
              std::string(100000, ')') + "\")()) } catch (e) { print(e) }\n");
        return m.output();
    });
    if (said == "no stack found" || said == "no room for the other mapping") GTEST_SKIP() << said;
    EXPECT_EQ(said, "stack overflow");
}

// Where the guard cannot read the address space in use nor the overcommit
// setting (no descriptor is free at its first check, as with no /proc), the
// main thread's stack, which nothing limits, is extended by 8 MiB at most:
// never by a share of the address-space limit, nor by 256 MiB with none.
// Each row runs in a child; the stack's mapping is read before the first
// check and after it, with a descriptor free again.
TEST(CStackGuardTest, WithTheRoomUnreadableTheStackIsExtendedLittle)
{
    constexpr size_t kMiB = 1024 * 1024;
    struct SRow {
        const char* name;
        size_t addressLimit;  // beyond what is in use; 0 for none
    };
    std::vector<SRow> rows = {{"no address-space limit", 0}};
    if (!AddressSpace::kLimitsUnusable)
        rows.push_back({"an address-space limit 1 GiB beyond use", 1024 * kMiB});
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string said = GuardedChild::run([&] {
            SQCStackResetForTests(false);
            rlimit limit = {RLIM_INFINITY, RLIM_INFINITY};
            if (setrlimit(RLIMIT_STACK, &limit) != 0) return std::string("no stack limit");
            if (row.addressLimit > 0) {
                const rlim_t address = AddressSpace::inUse() + row.addressLimit;
                limit = {address, address};
                if (setrlimit(RLIMIT_AS, &limit) != 0) return std::string("no address-space limit");
            }
            rlimit descriptors;
            if (getrlimit(RLIMIT_NOFILE, &descriptors) != 0) return std::string("no descriptor limit");
            const SMappedStack before = mappedMainStack();
            limit = {0, descriptors.rlim_max};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("no descriptor limit");
            Machine m;
            m.run("print(1)");
            if (setrlimit(RLIMIT_NOFILE, &descriptors) != 0) return std::string("no descriptor limit");
            const SMappedStack after = mappedMainStack();
            if (m.output() != "1") return "the script said " + m.output();
            if (before.low == 0 || after.low == 0) return std::string("no stack found");
            return std::to_string((before.low - after.low) / 1024) + " KiB";
        });
        if (said == "no stack limit") GTEST_SKIP() << "the stack limit cannot be lifted here";
        if (said == "no stack found") GTEST_SKIP() << "no stack in /proc/self/maps";
        ASSERT_TRUE(said.ends_with(" KiB")) << said;
        EXPECT_LE(std::stoul(said), 8 * 1024u) << "the stack grew by " << said;
    }
}

// Kilobytes the process holds in memory now, from /proc/self/statm; 0 when
// that cannot be read.
long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    if (!(statm >> size >> resident)) return 0;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Under no stack limit the main thread's C stack is taken as 1 GiB, and
// each level of a chain of thread calls or wake-ups holds a live thread with
// its own value stack: the chain ends in "stack overflow" at a depth of its
// own, long before it holds gigabytes, also where each thread catches what
// its suspension or its wake-up of the next one raises and goes on. Each
// chain runs in a child with the stack limit lifted; what it took is the
// child's peak resident size above where it began.
TEST(CStackGuardTest, ARunawayChainOfThreadsUnderNoStackLimitStaysSmall)
{
    constexpr long kMostKiB = 1024 * 1024;
    const struct {
        const char* name;
        const char* script;
        const char* said;
    } chains[] = {
        {"thread calls",
         "function f(n) { return ::newthread(f).call(n + 1); }\n"
         "try { f(0); } catch (e) print(e + \"\\n\");\n",
         "stack overflow"},
        {"wake-ups of threads suspended before",
         "::threads <- []\n"
         "for (local i = 0; i < 20000; i++) {\n"
         "  local t = ::newthread(function(i) {\n"
         "    ::suspend()\n"
         "    return i + 1 < 20000 ? ::threads[i + 1].wakeup() : \"not deep enough\"\n"
         "  })\n"
         "  t.call(i)\n"
         "  ::threads.append(t)\n"
         "}\n"
         "try { print(::threads[0].wakeup() + \"\\n\") } catch (e) print(e + \"\\n\");\n",
         "stack overflow"},
        {"wake-ups of threads that catch",
         "::N <- 20000; ::depth <- 0; ::maxdepth <- 0; ::threads <- [];\n"
         "for (local i = 0; i < ::N; i++) {\n"
         "  local t = ::newthread(function(i) {\n"
         "    try { ::suspend(); } catch (e) {}\n"
         "    ::depth++; if (::depth > ::maxdepth) ::maxdepth = ::depth;\n"
         "    if (i + 1 < ::N) { try { return ::threads[i + 1].wakeup(); } catch (e) { return e; } }\n"
         "    return \"end\";\n"
         "  });\n"
         "  t.call(i); ::threads.append(t);\n"
         "}\n"
         "local r; try { r = ::threads[0].wakeup(); } catch (e) { r = \"caught \" + e; }\n"
         "print(\"result=\" + r + \" maxdepth=\" + ::maxdepth + \"\\n\");\n",
         "result=stack overflow maxdepth=16384"},
    };
    for (const auto& chain : chains) {
        SCOPED_TRACE(chain.name);
        const std::string said = GuardedChild::run([&] {
            rlimit limit = {RLIM_INFINITY, RLIM_INFINITY};
            if (setrlimit(RLIMIT_STACK, &limit) != 0) return std::string("no stack limit");
            SQCStackResetForTests(false);
            const long before = residentKiB();
            std::string output;
            {
                Machine m;
                m.run(chain.script);
                output = m.output();
            }
            rusage usage;
            if (before == 0 || getrusage(RUSAGE_SELF, &usage) != 0) return std::string("no resident size");
            return output + std::to_string(usage.ru_maxrss - before);
        });
        if (said == "no stack limit") GTEST_SKIP() << "the stack limit cannot be lifted here";
        const size_t newline = said.find('\n');
        ASSERT_NE(newline, std::string::npos) << said;
        EXPECT_EQ(said.substr(0, newline), chain.said);
        const long tookKiB = std::stol(said.substr(newline + 1));
        EXPECT_LT(tookKiB, kMostKiB) << "the chain took " << tookKiB / 1024 << " MiB";
    }
}

// wakeupfromhost(thread, value): wakes the thread up with the value through
// sq_wakeupvm, as a host does, and answers its value, or raises its error;
// where the wake-up fails and the thread's stack does not end where it did
// before the value was pushed, the error says so.
SQInteger wakeUpFromHost(HSQUIRRELVM v)
{
    HSQUIRRELVM thread = nullptr;
    if (SQ_FAILED(sq_getthread(v, 2, &thread))) return sq_throwerror(v, "not a thread");
    const SQInteger top = sq_gettop(thread);
    sq_move(thread, v, 3);
    if (SQ_SUCCEEDED(sq_wakeupvm(thread, SQTrue, SQTrue, SQFalse, SQFalse))) {
        sq_move(v, thread, -1);
        sq_pop(thread, 1);
        return 1;
    }
    sq_getlasterror(thread);
    const SQChar* error = "(not a string)";
    sq_getstring(thread, -1, &error);
    std::string said = error;
    sq_pop(thread, 1);
    if (sq_gettop(thread) != top) said += ", the value left on the thread's stack";
    return sq_throwerror(v, said.c_str());
}

// The thread the script keeps in ::victim.
HSQUIRRELVM victimOf(Machine& m)
{
    HSQUIRRELVM thread = nullptr;
    sq_pushroottable(m.v);
    sq_pushstring(m.v, "victim", -1);
    if (SQ_SUCCEEDED(sq_get(m.v, -2))) {
        sq_getthread(m.v, -1, &thread);
        sq_pop(m.v, 1);
    }
    sq_pop(m.v, 1);
    return thread;
}

// Wakes ::victim up at the end of a chain of wake-ups of `threads` threads,
// where the chain's next wake-up was refused, once in each way a wake-up is
// made: a script's wakeup(), as deep in the C stack as the refused one (the
// chain calls no native, whose frame would go deeper, and a thread of it
// that took the error where it was suspended goes on), wakeup through
// call(), and a host's sq_wakeupvm from a native. Then, back at the top,
// once more. Returns what the three said, whether the victim's stack top
// stayed where it was, and what the victim answered at last.
std::string wakeUpPastTheEnd(int threads)
{
    Machine m;
    m.defineFunction("wakeupfromhost", wakeUpFromHost, 3, ".v.");
    m.run(
        "::victim <- ::newthread(function(a) {\n"
        "  local kept = [a, \"kept\"]\n"
        "  local woken = ::suspend()\n"
        "  return kept[0] + \" \" + kept[1] + \" \" + woken\n"
        "})\n"
        "::victim.call(\"stack\")\n");
    const HSQUIRRELVM victim = victimOf(m);
    if (!victim) return "no victim: " + m.output();
    const SQInteger top = sq_gettop(victim);
    m.run(
        "::probes <- [\n"
        "  function() { return ::victim.wakeup(\"too deep\") },\n"
        "  function() { local wakeup = ::victim.wakeup; return wakeup.call(::victim, \"too deep\") },\n"
        "  function() { return ::wakeupfromhost(::victim, \"too deep\") },\n"
        "]\n"
        "::N <- " +
        std::to_string(threads) +
        "\n"
        "::threads <- []\n"
        "for (local i = 0; i < ::N; i++) {\n"
        "  local t = ::newthread(function(i) {\n"
        "    try { ::suspend() } catch (e) {}\n"
        "    if (i + 1 == ::N) return \"not deep enough\\n\"\n"
        "    try { return ::threads[i + 1].wakeup() } catch (e) {}\n"
        "    local said = \"\"\n"
        "    foreach (probe in ::probes) {\n"
        "      try { said += \"woken: \" + probe() } catch (e) { said += e + \", \" + ::victim.getstatus() "
        "}\n"
        "      said += \"\\n\"\n"
        "    }\n"
        "    return said\n"
        "  })\n"
        "  t.call(i)\n"
        "  ::threads.append(t)\n"
        "}\n"
        "print(::threads[0].wakeup())\n"
        "::threads = null\n");
    const std::string chain = m.output();
    const SQInteger moved = sq_gettop(victim) - top;
    m.run("print(::victim.wakeup(\"later\"))\n");
    return chain + (moved == 0 ? "top kept\n" : "top moved by " + std::to_string(moved) + "\n") +
           m.output().substr(chain.size());
}

// A wake-up past the bound of nested thread runs, or where the C stack is
// exhausted, fails in the waker with "stack overflow", as a thread call
// does, and leaves the woken thread suspended as it was: its stack as
// before the wake-up's value was pushed, woken later from the top with its
// locals intact. Each case runs in a child: past the bound with the stack
// limit lifted, so that the C stack holds more than the bound; the C
// stack's end on a small one.
TEST(CStackGuardTest, AWakeUpPastTheBoundFailsInTheWakerAndLeavesTheThreadAsItWas)
{
    const std::string expected =
        "stack overflow, suspended\n"
        "stack overflow, suspended\n"
        "stack overflow, suspended\n"
        "top kept\n"
        "stack kept later";
    const std::string pastTheBound = GuardedChild::run([] {
        rlimit limit = {RLIM_INFINITY, RLIM_INFINITY};
        if (setrlimit(RLIMIT_STACK, &limit) != 0) return std::string("no stack limit");
        SQCStackResetForTests(false);
        return wakeUpPastTheEnd(20000);
    });
    if (pastTheBound == "no stack limit") GTEST_SKIP() << "the stack limit cannot be lifted here";
    EXPECT_EQ(pastTheBound, expected) << "past the bound of nested runs";

    const std::string atTheStacksEnd = GuardedChild::run([] {
        std::string said = "no thread";
        ThreadWithStack::run(256 * 1024, [&] { said = wakeUpPastTheEnd(2000); });
        return said;
    });
    EXPECT_EQ(atTheStacksEnd, expected) << "at the end of the C stack";
}

}  // namespace
