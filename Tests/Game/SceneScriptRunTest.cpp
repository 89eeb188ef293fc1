// The 3D script classes in the real executable, headless, for 600 frames: a
// camera made the scene camera and flying in free mode, scene settings and
// 200 3D sprites over a packed 256 x 128 PNG. The script writes what it read
// into a text file of the save folder through SQFile; the test compares each
// value with what the classes must report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "GameRuns.h"
#include "TestFiles.h"

namespace fs = std::filesystem;

namespace {

using TestFiles::readText;

// name=value lines into a map.
std::map<std::string, std::string> parseValues(const std::string& text)
{
    // Only the first equals sign splits a line, so a value may hold more of them. A line without
    // one is dropped. When a name comes twice, the later line wins.
    std::map<std::string, std::string> values;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

// The script collects its results in the root table's values text and writes the file only once
// all of them are in, with done=1 as its last line. Each Suspend hands the frame back, so the loop
// of 600 measures movement over 600 frames. startZ is read after one Suspend of its own, which
// keeps whatever the first frame did out of the difference. The integer 0 given to
// sprites[1].create, where the other calls pass floats, is deliberate: it provokes the argument
// error that the script catches. The endless loop at the end keeps the script alive until the run
// is over.
const char* const kScript = R"(
function put(name, value) { ::values += name + "=" + value + "\n" }
::values <- ""

local sprites = []
for (local i = 0; i < 200; i += 1) {
    local sprite = SQSprite3D("sprite" + i)
    if (sprite.create(i * 1.0, 0.0, 100.0, "logo.png") != 0) put("createFailed", i)
    sprite.rotate(0.0, 360.0, 0.0, 10000, 0)
    sprites.append(sprite)
}
sprites[0].getSize()
put("size", SQMATH_RET_1 + "," + SQMATH_RET_2 + "," + SQMATH_RET_3 + "," + SQMATH_RET_4)
put("missingImage", SQSprite3D("missing").create(0.0, 0.0, 0.0, "missing.png"))
local typeError = ""
try { sprites[1].create(0, 0.0, 0.0, "logo.png") } catch (e) { typeError = e }
put("typeError", typeError)

local camera = SQCamera("camera")
camera.create(45.0, 2.0, 1.0, 5000.0)
camera.setSceneCamera()
camera.moveDelta(0.0, 0.0, 1.0)
camera.calcScreenSize(0.0)
put("screenSizeAtZero", SQMATH_RET_1 + "," + SQMATH_RET_2)

local scene = SQScene("scene")
put("hdrLow", scene.getHDRBrightPassLowLimit())
put("hdrBloom", scene.getHDRBloom())
put("dofMiddle", scene.getDOFMiddle())
put("dofFar", scene.getDOFFar())
put("fogNear", scene.getFogNear())
put("fogFar", scene.getFogFar())
scene.getMoveLightLookAt()
put("lightLookAt", SQMATH_RET_1 + "," + SQMATH_RET_2 + "," + SQMATH_RET_3 + "," + SQMATH_RET_4)
scene.setDOFMiddle(0.0, 0, 0)
put("dofMiddleClamped", scene.getDOFMiddle())
scene.setDOFFar(-5.0, 0, 0)
put("dofFarClamped", scene.getDOFFar())
local seek = SQScene("seek")
seek.setDOFMiddle(10.0, 1000, 0)
seek.setDOFMiddleTimer(500.0)
put("dofSeek", seek.getDOFMiddle())

Suspend()
camera.getMove()
local startZ = SQMATH_RET_3
for (local frame = 0; frame < 600; frame += 1) Suspend()
camera.getMove()
put("freeMove", SQMATH_RET_3 - startZ)
put("seekAfterFrames", seek.getDOFMiddle())
local sprite = sprites[199]
sprite.getMove()
put("spriteMove", SQMATH_RET_1 + "," + SQMATH_RET_3)

local out = SQFile("out")
out.open(GetSavePathRoot() + "scene-values.txt", 1, 0)
out.writeString(::values + "done=1\n", 0)
out = null
while (true) Suspend()
)";

// The script passes 601 Suspend calls before it writes its file, one ahead of the measured loop
// and 600 within it. The run of 620 frames leaves a few over for start-up and the writing; a
// longer loop in the script needs a longer run here.
TEST(SceneScriptRun, ScriptClassesReportTheirValuesAfter600Frames)
{
    // Four bytes a pixel, all 160. The width and height must agree with the expected size value of
    // 256,128.
    const std::string logo = GameRuns::pngFile(std::vector<uint8_t>(256 * 128 * 4, 160), 256, 128);
    ASSERT_FALSE(logo.empty());
    fs::path folder;
    ASSERT_TRUE(GameRuns::makeGame("scene-script-run",
                                   {64, 48, "Scene", "", kScript, {{"cg/logo.png", logo}}}, folder));
    const SChildRun game = GameRuns::runGame(folder, 620);
    EXPECT_EQ(game.status, 0);
    const std::string& errors = game.output;
    // The script asks for a missing image and makes a call with a wrong argument type on purpose.
    // Both must come back to it as a return value or a caught exception, without an [error] line
    // in the output.
    EXPECT_EQ(errors.find("[error]"), std::string::npos) << errors;

    fs::path written;
    // The whole game folder is searched, so the test needs no knowledge of where the save path
    // lies inside it. With no match the path stays empty and the next check prints the run's
    // output.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename() == "scene-values.txt") written = entry.path();
    ASSERT_FALSE(written.empty()) << "the script did not reach its end\n" << errors;
    const std::map<std::string, std::string> values = parseValues(readText(written));

    struct SExpected {
        const char* name;
        const char* value;
    };
    // Values are compared as text, so number formatting counts too: 30 must not turn into 30.0.
    // For dofSeek the distance starts at 50 and heads for 10 over 1000; at timer 500 it is
    // halfway, 50 + (10 - 50) / 2 = 30. For freeMove, 1.0 a frame over 600 frames gives 600.
    // Sprite 199 was created at x = 199 * 1.0 and z = 100.
    const SExpected expected[] = {
        {"size", "256,128,0,0"},     {"missingImage", "-1"},     {"typeError", "Incorrect function argument"},
        {"screenSizeAtZero", "0,0"}, {"hdrLow", "1.2"},          {"hdrBloom", "1.5"},
        {"dofMiddle", "50"},         {"dofFar", "100"},          {"fogNear", "1000"},
        {"fogFar", "2000"},          {"lightLookAt", "0,0,1,0"}, {"dofMiddleClamped", "0.001"},
        {"dofFarClamped", "0.001"},  {"dofSeek", "30"},          {"freeMove", "600"},
        {"seekAfterFrames", "10"},   {"spriteMove", "199,100"},  {"done", "1"},
    };
    for (const SExpected& e : expected) {
        SCOPED_TRACE(e.name);
        const auto found = values.find(e.name);
        // The lookup must succeed before the value is read through the iterator, so a missing name
        // ends the test here.
        ASSERT_NE(found, values.end());
        EXPECT_EQ(found->second, e.value);
    }
    // The script puts this name only when a create call returns something other than 0, so its
    // absence is the success.
    EXPECT_EQ(values.count("createFailed"), 0u) << "every sprite is made over the packed PNG";
    // After a failure the folder stays, for a look at the packed game and the values file.
    if (!HasFailure()) fs::remove_all(folder);
}

}  // namespace
