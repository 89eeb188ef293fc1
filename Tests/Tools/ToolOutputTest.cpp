// What every tool that writes files leaves at its output when the write
// cannot end well, run as a program: each output replaces the file at its
// path only once every output of the run is whole. Whatever is not a regular
// file there (a FIFO, never waited on; a device, a socket, a folder) is
// refused and kept; a symbolic link there is replaced, and the file it
// points to kept; a write past the file size limit is named and leaves the
// old file. None of them leaves a new file beside the output, or another
// output of the same run half done, and each says so on standard error
// with the tool's name and exits with 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "CChildProcess.h"
#include "CFileSizeLimit.h"
#include "NonRegularFiles.h"
#include "TestFiles.h"
#include "TestPaths.h"

namespace fs = std::filesystem;

namespace {

struct STool {
    const char* name;
    fs::path program;  // relative to the build folder
    // Its arguments; "@" stands for the folder the run writes into.
    std::vector<std::string> arguments;
    // The output looked at: the last file the run writes, so that a failure
    // there comes after the others were written.
    const char* output;
};

// Names the case in a failure message.
void PrintTo(const STool& tool, std::ostream* out)
{
    *out << tool.name;
}

const std::string kVoice = (TestPaths::sourceDir() / "Sample/voice/media/voice/welcome.opus").string();

const STool kTools[] = {
    {"sq", "Squirrel/sq", {"-c", "-o", "@/script.cnut", "@/script.nut"}, "script.cnut"},
    {"particlepack", "Tools/particlepack", {"@/spark.nut", "@/spark.particle"}, "spark.particle"},
    {"modelgen", "Tools/modelgen", {"@"}, "wave.bin"},
    {"fontbake", "Tools/fontbake", {"DejaVu Sans", "20", "Ab", "@", "baked"}, "baked0.png"},
    {"lipgen", "Tools/lipgen", {kVoice, "@/welcome.lip"}, "welcome.lip"},
    {"moviegen", "Tools/moviegen", {"clip", "@/clip.mkv", "16", "12", "3"}, "clip.mkv"},
    {"soundgen", "Tools/soundgen", {"sounds", "@"}, "click.wav"},
};

// Every output of a run is bigger than this many bytes.
constexpr rlim_t kFileSizeLimit = 64;

class ToolOutputTest : public testing::TestWithParam<STool> {
protected:
    void SetUp() override
    {
        m_folder = TestPaths::makeTempDir(std::string("tool-output-") + GetParam().name);
        TestFiles::writeText(m_folder / "script.nut", "local x = 1;\nprint(x)\n");
        TestFiles::writeText(m_folder / "spark.nut", "return { particle_name = \"spark\" }\n");
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // Runs the tool to its end; a run that waits on its output is ended
    // after TestGuard's time, long past any run that does not.
    SChildRun run() const
    {
        std::vector<std::string> command = {(TestPaths::binaryDir() / GetParam().program).string()};
        for (std::string argument : GetParam().arguments) {
            if (const std::size_t at = argument.find('@'); at != std::string::npos)
                argument.replace(at, 1, m_folder.string());
            command.push_back(argument);
        }
        return runChild(command, CChildProcess::currentEnvironment());
    }

    fs::path output() const { return m_folder / GetParam().output; }
    std::string cannotWrite() const { return std::string(GetParam().name) + ": cannot write "; }

    fs::path m_folder;
};

TEST_P(ToolOutputTest, WhatIsNotARegularFileIsRefusedAndKept)
{
    for (const NonRegularFiles::SKind& kind : NonRegularFiles::kinds()) {
        SCOPED_TRACE(kind.name);
        ASSERT_TRUE(kind.make(output()));
        const fs::file_type type = NonRegularFiles::typeAt(output());
        const std::set<std::string> before = TestFiles::namesIn(m_folder);

        const SChildRun result = run();
        EXPECT_EQ(result.status, 1) << result.output;
        const std::string named = output().string();
        EXPECT_NE(result.output.find(cannotWrite() + named + ": " + named + " is not a regular file\n"),
                  std::string::npos)
            << result.output;
        EXPECT_EQ(NonRegularFiles::typeAt(output()), type);
        EXPECT_EQ(TestFiles::namesIn(m_folder), before);
        fs::remove_all(output());
        fs::remove_all(output().string() + ".to");  // what a link leads to
    }
}

TEST_P(ToolOutputTest, ALinkAtTheOutputIsReplacedAndItsFileKept)
{
    TestFiles::writeText(m_folder / "kept.txt", "the file the link points to");
    fs::create_symlink(m_folder / "kept.txt", output());

    const SChildRun result = run();
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(NonRegularFiles::typeAt(output()), fs::file_type::regular);
    EXPECT_NE(TestFiles::readText(output()), "the file the link points to");
    EXPECT_EQ(TestFiles::readText(m_folder / "kept.txt"), "the file the link points to");
    for (const std::string& name : TestFiles::namesIn(m_folder)) EXPECT_FALSE(name.ends_with(".new")) << name;
}

TEST_P(ToolOutputTest, AWritePastTheFileSizeLimitKeepsTheOldOutput)
{
    TestFiles::writeText(output(), "the old output");
    const std::set<std::string> before = TestFiles::namesIn(m_folder);

    SChildRun result;
    {
        const CFileSizeLimit fullDisk(kFileSizeLimit);
        result = run();
    }
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find(cannotWrite()), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(": File too large\n"), std::string::npos) << result.output;
    EXPECT_EQ(TestFiles::readText(output()), "the old output");
    EXPECT_EQ(TestFiles::namesIn(m_folder), before);
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolOutputTest, testing::ValuesIn(kTools),
                         [](const testing::TestParamInfo<STool>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
