// The character script class in the executable itself: a start script loads
// the sample's figure as a character, runs its face and focus queues for a
// while, saves it and a character without a model through SQFile, and
// writes the record sizes and focus timers it measured; the test reads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "GameRuns.h"
#include "TestPaths.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kScript = R"(
local c = SQModelCharacter("c")
local loaded = c.loadModel("media/model/figure.bin")
c.makeFace("a", "1", "2", "3", "4")
c.setFace("a")
c.addFace("a", 100)
c.addFace("LOOP", 0)
c.focusEye(1.0, 500, 0, 0)
c.addFocusEye(0.0, 500, 0, 1000)
c.focusFace(0.5, 300, 1, 200)
for (local i = 0; i < 40; i++) Suspend()
local eyeRun = c.getFocusEyeTimer()
local faceRun = c.getFocusFaceTimer()
c.setFocusEyeTimer(700.0)
local eyeJump = c.getFocusEyeTimer()
local out = SQFile("out")
out.open(GetSavePathRoot() + "character-record", 1, 0)
local saved = c.serialize("out")
local afterCharacter = out.getFilePosition()
local bare = SQModelCharacter("bare")
local savedBare = bare.serialize("out")
local afterBare = out.getFilePosition()
local results = SQFile("results")
results.open(GetSavePathRoot() + "character-results", 1, 0)
local lines = [
    "loaded=" + loaded, "saved=" + saved, "savedBare=" + savedBare,
    "afterCharacter=" + afterCharacter, "afterBare=" + afterBare,
    "eyeRun=" + eyeRun, "faceRun=" + faceRun, "eyeJump=" + eyeJump,
]
foreach (line in lines) results.writeString(line + "\n", 0)
results = null
out = null
while (true) Suspend()
)";

std::map<std::string, std::string> parse(const fs::path& path)
{
    std::ifstream in(path);
    std::map<std::string, std::string> values;
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

}  // namespace

TEST(CharacterScriptRun, AStartScriptSavesACharacterAndReadsItsFocusTimers)
{
    const fs::path folder = TestPaths::makeTempDir("character-run");
    const fs::path script = folder / "src" / "script" / "media";
    fs::create_directories(folder / "src" / "system");
    fs::create_directories(script / "script");
    fs::create_directories(script / "model");
    fs::create_directories(folder / "save");
    fs::copy_file(TestPaths::binaryDir() / "Sample" / "script-staging" / "media" / "model" / "figure.bin",
                  script / "model" / "figure.bin");
    std::ofstream(folder / "src" / "system" / "Setting.ini")
        << "[Init]\nSCREEN_WIDTH=64\nSCREEN_HEIGHT=48\nWINDOW_NAME=\"Character\"\n[App]\nSAVE_PATH="
           "\"save\"\n";
    std::ofstream(script / "script" / "main.nut") << kScript;
    ASSERT_EQ(GameRuns::pack(folder / "system.npk", folder / "src" / "system").status, 0);
    ASSERT_EQ(GameRuns::pack(folder / "script.npk", folder / "src" / "script").status, 0);
    const SChildRun game = GameRuns::runGame(folder, 60);
    EXPECT_EQ(game.status, 0);
    EXPECT_EQ(game.output.find("[error]"), std::string::npos) << game.output;

    fs::path results;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename() == "character-results") results = entry.path();
    ASSERT_FALSE(results.empty()) << "the script did not reach its end\n" << game.output;
    auto values = parse(results);
    EXPECT_EQ(values["loaded"], "0");
    EXPECT_EQ(values["saved"], "1");
    EXPECT_EQ(values["savedBare"], "0");
    // Model record (8) around the character record (8) around the face
    // record: 320 bytes of fixed fields, the queue's names "a" and "LOOP"
    // (15) and times (8), and five one-letter names (30).
    EXPECT_EQ(values["afterCharacter"], "389");
    EXPECT_EQ(values["afterBare"], std::to_string(389 + 16));
    const float eyeRun = std::stof(values["eyeRun"]);
    EXPECT_GT(eyeRun, 0.0f);
    EXPECT_LE(eyeRun, 2000.0f);
    const float faceRun = std::stof(values["faceRun"]);
    EXPECT_GT(faceRun, 0.0f);
    EXPECT_LE(faceRun, 500.0f);
    EXPECT_EQ(std::stof(values["eyeJump"]), 700.0f);
    if (!HasFailure()) fs::remove_all(folder);
}
