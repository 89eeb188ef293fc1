// The stand-alone interpreter run as a program: what a script sees of the
// command line.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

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
