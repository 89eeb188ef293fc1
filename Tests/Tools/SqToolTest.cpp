// The stand-alone interpreter run as a program: what a script sees of the
// command line.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "TestPaths.h"

namespace fs = std::filesystem;

namespace {

// Runs the program with the arguments (no shell) and returns what it printed.
std::string runProgram(const fs::path& program, std::vector<std::string> arguments)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return "<no pipe>";
    arguments.insert(arguments.begin(), program.string());
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string output;
    char buffer[512];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return output;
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
