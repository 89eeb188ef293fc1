// The stand-alone interpreter run as a program: what a script sees of the
// command line.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "AddressSpace.h"
#include "CChildProcess.h"
#include "TestGuard.h"
#include "TestPaths.h"

namespace fs = std::filesystem;

namespace {

// Runs the program with the arguments and returns what it printed.
std::string runProgram(const fs::path& program, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), program.string());
    return runChild(arguments, CChildProcess::currentEnvironment()).output;
}

struct SLimitedRun {
    int exitCode = -1;  // -1 when it ended by a signal or could not start
    int signal = 0;
    std::string output;
};

// The limits a limited run starts with (ulimit -s, -v and -n).
struct SLimits {
    rlim_t stack;
    rlim_t address;
    rlim_t descriptors = RLIM_INFINITY;
};

// Runs the program under the limits, which it takes from its start (the
// main thread's stack is laid out when the program is loaded), with only
// the standard streams open; output is standard output and error. A run
// that outlasts TestGuard's time (a fault that makes it spin) ends by
// SIGALRM.
SLimitedRun runLimited(const fs::path& program, const std::vector<std::string>& arguments,
                       const SLimits& limits)
{
    SLimitedRun run;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return run;
    const pid_t pid = fork();
    if (pid < 0) return run;
    if (pid == 0) {
        const struct rlimit stack = {limits.stack, limits.stack};
        const struct rlimit address = {limits.address, limits.address};
        const struct rlimit descriptors = {limits.descriptors, limits.descriptors};
        if (setrlimit(RLIMIT_STACK, &stack) != 0 || setrlimit(RLIMIT_AS, &address) != 0) _exit(126);
        if (limits.descriptors != RLIM_INFINITY && setrlimit(RLIMIT_NOFILE, &descriptors) != 0) _exit(126);
        dup2(pipeEnds[1], STDOUT_FILENO);
        dup2(pipeEnds[1], STDERR_FILENO);
        close_range(STDERR_FILENO + 1, ~0U, 0);
        const std::string path = program.string();
        std::vector<char*> argv = {const_cast<char*>(path.c_str())};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        alarm(TestGuard::kHangGuardSeconds);  // kept across exec
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, (size_t)n);
    close(pipeEnds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return run;
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

}  // namespace

TEST(SqToolTest, ArgumentsAfterTheScriptAreTheArrayArgs)
{
    const fs::path dir = TestPaths::makeTempDir("sqtool");
    const fs::path script = dir / "args.nut";
    std::ofstream(script) << "print(ARGS.len())\n"
                             "foreach (a in ARGS) print(\" \" + typeof a + \":\" + a)\n";
    const fs::path sq = TestPaths::binaryDir() / "Squirrel" / "sq";
    EXPECT_EQ(runProgram(sq, {script.string(), "10", "two words", "-x"}),
              "3 string:10 string:two words string:-x");
    EXPECT_EQ(runProgram(sq, {script.string()}), "0");
}

// A script that cannot be read is named, with the system's reason.
TEST(SqToolTest, AnUnreadableScriptIsNamedWithTheReason)
{
    const fs::path dir = TestPaths::makeTempDir("sqtool-unreadable");
    const fs::path sq = TestPaths::binaryDir() / "Squirrel" / "sq";
    const struct {
        fs::path file;
        std::string reason;
    } cases[] = {
        {dir / "missing.nut", "No such file or directory"},
        {dir, "Is a directory"},
    };
    for (const auto& c : cases) {
        const SChildRun run = runChild({sq.string(), c.file.string()}, CChildProcess::currentEnvironment());
        EXPECT_EQ(run.status, 1) << c.file;
        EXPECT_EQ(run.output, "Error [cannot open the file " + c.file.string() + ": " + c.reason + "]\n");
    }
}

// The main thread's stack grows into the room an address-space limit
// leaves, and where its stack limit (none, or one beyond that room) does not
// stop it first, the address space runs out, which ends the program with a
// fault. A source nested deeper than that room allows ends instead in the
// compiler's "stack overflow" error: the stack is taken as no larger than
// part of the room the address-space limit leaves.
TEST(SqToolTest, NestingPastTheAddressSpaceLeftIsAStackOverflow)
{
    if (AddressSpace::kLimitsUnusable)
        GTEST_SKIP() << "AddressSanitizer's shadow exceeds any address-space limit";
    struct rlimit stack;
    if (getrlimit(RLIMIT_STACK, &stack) != 0 || stack.rlim_max != RLIM_INFINITY)
        GTEST_SKIP() << "the stack limit cannot be lifted here";
    const fs::path dir = TestPaths::makeTempDir("sqtool-nesting");
    const fs::path script = dir / "nested.nut";
    // Some 200 MiB of the compiler's frames, more than the room below.
    constexpr size_t kDepth = 200000;
    std::ofstream(script) << "return " << std::string(kDepth, '(') << "1" << std::string(kDepth, ')') << "\n";
    const fs::path sq = TestPaths::binaryDir() / "Squirrel" / "sq";
    constexpr rlim_t kAddressLimit = 256u * 1024 * 1024;
    const struct {
        const char* name;
        rlim_t stackLimit;
    } cases[] = {
        {"no stack limit", RLIM_INFINITY},
        {"a stack limit beyond the room", 4 * kAddressLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SLimitedRun run = runLimited(sq, {script.string()}, {c.stackLimit, kAddressLimit});
        EXPECT_EQ(run.signal, 0) << run.output;
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find("error stack overflow"), std::string::npos) << run.output;
    }
}

constexpr rlim_t kMiB = 1024 * 1024;

// Whether setting no stack limit is allowed here.
bool stackLimitCanBeLifted()
{
    struct rlimit stack;
    return getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_max == RLIM_INFINITY;
}

// Makes `nested`, the source of a function that returns 1 inside ARGS[0]
// nested parentheses.
const std::string kMakeNested =
    "local depth = ARGS[0].tointeger()\n"
    "local open = \"\", close = \"\", openChunk = \"(\", closeChunk = \")\"\n"
    "for (local d = depth; d > 0; d = d >> 1) {\n"
    "  if (d & 1) { open += openChunk; close += closeChunk }\n"
    "  openChunk += openChunk\n"
    "  closeChunk += closeChunk\n"
    "}\n"
    "local nested = \"return \" + open + \"1\" + close\n";

// Fills the address space with arrays until "out of memory" (halving their
// size down to 64 KiB), then compiles and runs the nested parentheses while
// the arrays are held, and prints the value or the error.
const std::string kNestingWhenFull = kMakeNested +
                                     "local held = []\n"
                                     "for (local size = 1 << 16; size >= 4096; size /= 2) {\n"
                                     "  try { while (true) held.append(array(size)) } catch (e) {}\n"
                                     "}\n"
                                     "local said\n"
                                     "try { said = compilestring(nested)() } catch (e) { said = e }\n"
                                     "held = null\n"
                                     "print(said)\n";

// A script that has taken all the address space a limit leaves, and then
// nests, finds the main thread's stack that the guard counts on already
// there: the guard made it real at its first check, also under no stack
// limit, and when a single descriptor is left, which the script's file takes
// while it is read and the guard's reads take one at a time after it (the
// guard with no descriptor at all is CStackGuardTest's). Nesting within it
// works, nesting past it is an error, never a fault.
TEST(SqToolTest, NestingWhenTheAddressSpaceIsFullIsNoFault)
{
    if (AddressSpace::kLimitsUnusable)
        GTEST_SKIP() << "AddressSanitizer's shadow exceeds any address-space limit";
    if (!stackLimitCanBeLifted()) GTEST_SKIP() << "the stack limit cannot be lifted here";
    struct rlimit stack;
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &stack), 0);
    const fs::path script = TestPaths::makeTempDir("sqtool-full") / "nesting.nut";
    std::ofstream(script) << kNestingWhenFull;
    const fs::path sq = TestPaths::binaryDir() / "Squirrel" / "sq";
    const struct {
        const char* name;
        SLimits limits;
    } rows[] = {
        {"the stack limit in force", {stack.rlim_cur, 256 * kMiB}},
        {"no stack limit", {RLIM_INFINITY, 1024 * kMiB}},
        {"a 1 MiB stack, one descriptor to spare", {kMiB, 512 * kMiB, 4}},
        {"an 8 MiB stack, one descriptor to spare", {8 * kMiB, 512 * kMiB, 4}},
        {"no stack limit, one descriptor to spare", {RLIM_INFINITY, 512 * kMiB, 4}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const SLimitedRun within = runLimited(sq, {script.string(), "320"}, row.limits);
        EXPECT_EQ(within.signal, 0) << within.output;
        EXPECT_EQ(within.output, "1");
        // Some 300 MiB of the compiler's frames, more than any of these stacks.
        const SLimitedRun past = runLimited(sq, {script.string(), "400000"}, row.limits);
        EXPECT_EQ(past.signal, 0) << past.output;
        EXPECT_TRUE(past.output == "stack overflow" || past.output == "out of memory") << past.output;
    }
}

// Nests ARGS[0] parentheses, then prints the value and the main thread's
// stack in kB as the system counts it (VmStk).
const std::string kStackAfterNesting =
    kMakeNested +
    "local said = compilestring(nested)()\n"
    "local status = file(\"/proc/self/status\", \"r\").readblob(1 << 16)\n"
    "local text = \"\"\n"
    "while (!status.eos()) text += status.readn('c').tochar()\n"
    "foreach (line in split(text, \"\\n\"))\n"
    "  if (line.find(\"VmStk:\") == 0) print(said + \" \" + split(line, \" \\t\")[1])\n";

bool strictOvercommit()
{
    std::ifstream mode("/proc/sys/vm/overcommit_memory");
    int value = 0;
    return !(mode >> value) || value == 2;
}

// Where nothing can refuse the main stack's growth (no address-space limit,
// memory overcommitted), the stack grows as the script nests and nothing of
// it is taken ahead, however large its limit.
TEST(SqToolTest, WhereNothingCanRefuseTheStackItIsNotTakenAhead)
{
    if (!stackLimitCanBeLifted()) GTEST_SKIP() << "the stack limit cannot be lifted here";
    if (strictOvercommit()) GTEST_SKIP() << "the system commits every mapping here";
    const fs::path script = TestPaths::makeTempDir("sqtool-vmstk") / "vmstk.nut";
    std::ofstream(script) << kStackAfterNesting;
    const fs::path sq = TestPaths::binaryDir() / "Squirrel" / "sq";
    const struct {
        const char* name;
        rlim_t stack;
    } rows[] = {
        {"no stack limit", RLIM_INFINITY},
        {"a 16 GiB stack limit", 16 * 1024 * kMiB},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const SLimitedRun run = runLimited(sq, {script.string(), "1000"}, {row.stack, RLIM_INFINITY});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        ASSERT_EQ(run.output.rfind("1 ", 0), 0u) << run.output;
        const unsigned long stackKiB = std::stoul(run.output.substr(2));
        EXPECT_GT(stackKiB, 0u);
        EXPECT_LT(stackKiB, 32u * 1024) << "kB of stack";
    }
}

// Under an address-space limit and no stack limit, the main stack takes no
// more than part of the room that limit leaves: a script keeps most of it
// for its data (here a single array of 700 MiB under 1 GiB).
TEST(SqToolTest, TheStackLeavesAScriptMostOfTheAddressSpace)
{
    if (AddressSpace::kLimitsUnusable)
        GTEST_SKIP() << "AddressSanitizer's shadow exceeds any address-space limit";
    if (!stackLimitCanBeLifted()) GTEST_SKIP() << "the stack limit cannot be lifted here";
    const fs::path script = TestPaths::makeTempDir("sqtool-array") / "array.nut";
    std::ofstream(script) << "print(array(ARGS[0].tointeger()).len())\n";
    const fs::path sq = TestPaths::binaryDir() / "Squirrel" / "sq";
    const std::string slots = std::to_string(700 * kMiB / 16);  // 16 bytes a slot
    const SLimitedRun run = runLimited(sq, {script.string(), slots}, {RLIM_INFINITY, 1024 * kMiB});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, slots);
}

// A script whose text does not fit in the memory left, as it is read or as
// it is converted to UTF-8, is the error "out of memory", status 1: never
// an abort. Each text is tried under limits from too tight to read it to
// wide enough to run it.
TEST(SqToolTest, AScriptThatDoesNotFitInMemoryIsAnError)
{
    if (AddressSpace::kLimitsUnusable)
        GTEST_SKIP() << "AddressSanitizer's shadow exceeds any address-space limit";
    const fs::path dir = TestPaths::makeTempDir("sqtool-big");
    // 8 MiB of comment lines, then a print.
    std::string lines;
    for (const std::string line = "// " + std::string(61, 'x') + "\n"; lines.size() < 8 * kMiB;)
        lines += line;
    const std::string source = lines + "print(\"ran\")\n";
    std::string utf16 = "\xFF\xFE";
    for (const char c : source) utf16 += std::string{c, '\0'};
    const struct {
        const char* name;
        std::string bytes;
    } texts[] = {
        {"plain.nut", source},
        {"utf8bom.nut", "\xEF\xBB\xBF" + source},
        {"utf16.nut", utf16},
    };
    const fs::path sq = TestPaths::binaryDir() / "Squirrel" / "sq";
    for (const auto& text : texts) {
        SCOPED_TRACE(text.name);
        const fs::path script = dir / text.name;
        std::ofstream(script, std::ios::binary) << text.bytes;
        bool refused = false;
        for (const rlim_t limit : {24 * kMiB, 40 * kMiB, 64 * kMiB, 128 * kMiB, 256 * kMiB}) {
            SCOPED_TRACE(std::to_string(limit / kMiB) + " MiB of address space");
            const SLimitedRun run = runLimited(sq, {script.string()}, {8 * kMiB, limit});
            EXPECT_EQ(run.signal, 0) << run.output;
            if (run.exitCode == 0) {
                EXPECT_EQ(run.output, "ran");
                continue;
            }
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(run.output == "Error [out of memory]\n" ||
                        run.output == "sq: cannot create the script machine\n")
                << run.output;
            refused = refused || run.output == "Error [out of memory]\n";
        }
        EXPECT_TRUE(refused) << "no limit refused the text";
    }
}

// A script that fills memory with tables that refer to themselves, kept in a
// global, and then ends: closing the machine frees them without needing
// memory of its own, so the tool ends by itself with the script's status
// (0 when the script caught "out of memory", 1 when it did not), never by a
// signal; under each address-space limit.
TEST(SqToolTest, AMachineWithMemoryFullClosesWithTheScriptsStatus)
{
    if (AddressSpace::kLimitsUnusable)
        GTEST_SKIP() << "AddressSanitizer's shadow exceeds any address-space limit";
    const fs::path dir = TestPaths::makeTempDir("sqtool-full");
    const std::string fill =
        "::kept <- []\n"
        "function fill() { while (true) { local t = { pad = array(64) }; t.self <- t; ::kept.append(t) } }\n";
    const struct {
        const char* name;
        std::string source;
        int status;
        std::string output;
    } scripts[] = {
        {"caught.nut", fill + "try { fill() } catch (e) { print(e) }\n", 0, "out of memory"},
        {"uncaught.nut", fill + "fill()\n", 1, "AN ERROR HAS OCCURED [out of memory]"},
    };
    const fs::path sq = TestPaths::binaryDir() / "Squirrel" / "sq";
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.name);
        std::ofstream(dir / script.name) << script.source;
        for (const rlim_t limit : {64 * kMiB, 256 * kMiB}) {
            SCOPED_TRACE(std::to_string(limit / kMiB) + " MiB of address space");
            const SLimitedRun run = runLimited(sq, {(dir / script.name).string()}, {8 * kMiB, limit});
            EXPECT_EQ(run.signal, 0) << run.output;
            EXPECT_EQ(run.exitCode, script.status) << run.output;
            EXPECT_NE(run.output.find(script.output), std::string::npos) << run.output;
        }
    }
}
