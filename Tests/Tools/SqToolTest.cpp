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
