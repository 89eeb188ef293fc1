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

// Runs the program with the stack limit and the address-space limit given,
// which the program takes from its start (the main thread's stack is laid
// out when the program is loaded); output is standard output and error. A
// run that outlasts a minute (a fault that makes it spin) ends by SIGALRM.
SLimitedRun runLimited(const fs::path& program, const std::vector<std::string>& arguments, rlim_t stackLimit,
                       rlim_t addressLimit)
{
    SLimitedRun run;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return run;
    const pid_t pid = fork();
    if (pid < 0) return run;
    if (pid == 0) {
        const struct rlimit stack = {stackLimit, stackLimit};
        const struct rlimit address = {addressLimit, addressLimit};
        if (setrlimit(RLIMIT_STACK, &stack) != 0 || setrlimit(RLIMIT_AS, &address) != 0) _exit(126);
        dup2(pipeEnds[1], STDOUT_FILENO);
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        const std::string path = program.string();
        std::vector<char*> argv = {const_cast<char*>(path.c_str())};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        alarm(60);  // kept across exec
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
        const SLimitedRun run = runLimited(sq, {script.string()}, c.stackLimit, kAddressLimit);
        EXPECT_EQ(run.signal, 0) << run.output;
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find("error stack overflow"), std::string::npos) << run.output;
    }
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

// A script that has taken all the address space a limit leaves, and then
// nests, finds the main thread's stack that the guard counts on already
// there: the guard made it real at its first check. Nesting within it
// works, nesting past it is a "stack overflow", never a fault.
TEST(SqToolTest, NestingWhenTheAddressSpaceIsFullIsNoFault)
{
    if (AddressSpace::kLimitsUnusable)
        GTEST_SKIP() << "AddressSanitizer's shadow exceeds any address-space limit";
    struct rlimit stack;
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &stack), 0);
    const fs::path script = TestPaths::makeTempDir("sqtool-full") / "nesting.nut";
    std::ofstream(script) << kNestingWhenFull;
    const fs::path sq = TestPaths::binaryDir() / "Squirrel" / "sq";
    struct SCase {
        const char* depth;
        const char* said;
    };
    const SCase cases[] = {
        {"320", "1"}, {"131072", "stack overflow"},  // some 100 MiB of the compiler's frames
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.depth) + " nested parentheses");
        const SLimitedRun run =
            runLimited(sq, {script.string(), c.depth}, stack.rlim_cur, 256u * 1024 * 1024);
        EXPECT_EQ(run.signal, 0) << run.output;
        EXPECT_EQ(run.output, c.said);
    }
}
