// Every tool of the build, and the game itself, answers "--help" and "-h":
// its usage on standard output, exit status 0, and nothing written in the
// working folder (a tool that takes a folder must not make one named
// "--help").
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "CChildProcess.h"
#include "TestPaths.h"

namespace fs = std::filesystem;

namespace {

struct STool {
    const char* name;
    fs::path program;  // relative to the build folder
};

// Names the tool in a failure message.
void PrintTo(const STool& tool, std::ostream* out)
{
    *out << tool.name;
}

struct SHelpRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string contentsOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs program with one argument in the empty folder `work`; standard output
// and standard error go to files outside it.
SHelpRun runIn(const fs::path& program, const std::string& argument, const fs::path& work,
               const fs::path& outputs)
{
    const fs::path outFile = outputs / "out.txt";
    const fs::path errFile = outputs / "err.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
    SHelpRun run;
    CChildProcess child;
    if (child.start({program.string(), argument}, CChildProcess::currentEnvironment(), &actions))
        run.status = child.wait();
    posix_spawn_file_actions_destroy(&actions);
    run.out = contentsOf(outFile);
    run.err = contentsOf(errFile);
    return run;
}

const STool kTools[] = {
    {"sq", "Squirrel/sq"},          {"npkpack", "Tools/npkpack"},   {"particlepack", "Tools/particlepack"},
    {"moviegen", "Tools/moviegen"}, {"fontbake", "Tools/fontbake"}, {"soundgen", "Tools/soundgen"},
    {"lipgen", "Tools/lipgen"},     {"modelgen", "Tools/modelgen"}, {"vaskel", "Game/vaskel"},
};

class ToolHelpTest : public testing::TestWithParam<STool> {};

TEST_P(ToolHelpTest, HelpPrintsTheUsageAndWritesNothing)
{
    const STool& tool = GetParam();
    const fs::path program = TestPaths::binaryDir() / tool.program;
    ASSERT_TRUE(fs::exists(program)) << program;
    for (const std::string argument : {"--help", "-h"}) {
        SCOPED_TRACE(argument);
        const fs::path work = TestPaths::makeTempDir(std::string("help-") + tool.name);
        const fs::path outputs = TestPaths::makeTempDir(std::string("help-output-") + tool.name);
        const SHelpRun run = runIn(program, argument, work, outputs);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.out.rfind(std::string("usage: ") + tool.name + " ", 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(fs::is_empty(work)) << fs::directory_iterator(work)->path();
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolHelpTest, testing::ValuesIn(kTools),
                         [](const testing::TestParamInfo<STool>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
