// Script lines in the real executable, headless: a hairline with a colour
// per end, a thick line, a line whose ends ride two 3D nodes on splines
// (after a link cycle that must not close) and a line seen through a camera,
// thinner towards its far end. Calls on a line before create and on end
// indices it lacks run first and must answer nothing. The last frame is
// compared with a golden image; values the script read land in a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../Vurne/Source/Image/ImageCodec.h"
#include "GameRuns.h"
#include "Golden.h"
#include "TestFiles.h"
#include "TestPaths.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

const char* const kScript = R"(
function put(name, value) { ::values += name + "=" + value + "\n" }
::values <- ""

local early = SQLine("early")
early.move(0, 1.0, 2.0, 0, 0); early.link(1, "a"); early.setColor(-1, 1.0, 0.0, 0.0, 0, 0)
early.fade(0, 0.5, 100, 0); early.setCamera("camera", 100.0, 0.0); early.setSurface("nobody")
put("earlyFade", early.getFade(0)); put("earlyMoving", early.isMoving(1))

local hair = SQLine("hair"); hair.create(1)
hair.move(0, 8.0, 8.0, 0, 0); hair.move(1, 152.0, 8.0, 0, 0)
hair.setColor(0, 1.0, 0.0, 0.0, 0, 0); hair.setColor(1, 0.0, 0.0, 1.0, 0, 0)

local thick = SQLine("thick"); thick.create(5)
thick.move(0, 16.0, 104.0, 0, 0); thick.move(1, 144.0, 88.0, 0, 0)
thick.setColor(-1, 1.0, 0.8, 0.25, 0, 0)
thick.move(5, 0.0, 0.0, 0, 0); thick.link(-1, "hair")
put("badEndFade", thick.getFade(2))

local a = SQNull3D("a"); a.create()
local b = SQNull3D("b"); b.create()
b.link("a"); a.link("b"); b.link("")
a.setSpline(-60.0, 30.0, 0.0, 0, 0.0); a.setSpline(-20.0, -30.0, 0.0, 1000, 0.0); a.beginSpline(1000, 0)
b.setSpline(60.0, 30.0, 0.0, 0, 0.0); b.setSpline(20.0, -20.0, 0.0, 1000, 0.0); b.beginSpline(1000, 0)
local swept = SQLine("swept"); swept.create(2)
swept.link(0, "a"); swept.link(1, "b"); swept.link(0, "swept"); swept.link(0, "a")
swept.setColor(0, 0.2, 1.0, 0.2, 0, 0); swept.setColor(1, 0.2, 1.0, 1.0, 0, 0)

local camera = SQCamera("camera"); camera.create(60.0, 160.0 / 120.0, 1.0, 5000.0)
camera.move3D(0.0, 0.0, -200.0, 0, 0)
local deep = SQLine("deep"); deep.create(6); deep.setCamera("camera", 200.0, 0.0)
deep.move3D(0, 24.0, 96.0, 0.0, 0, 0); deep.move3D(1, 136.0, 40.0, 300.0, 0, 0)
deep.setColor(-1, 1.0, 0.5, 1.0, 0, 0)

for (local frame = 0; frame < 20; frame += 1) Suspend()
a.getMove(); put("nodeA", SQMATH_RET_1 + "," + SQMATH_RET_2)
local out = SQFile("out")
out.open(GetSavePathRoot() + "line-values.txt", 1, 0)
out.writeString(::values + "done=1\n", 0)
out = null
while (true) Suspend()
)";

using TestFiles::readText;

const uint8_t* pixelAt(const Vurne::SImage& image, int x, int y)
{
    return &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
}

TEST(LineGame, LinesOnNodesAndThroughACameraMatchTheGoldenImage)
{
    fs::path folder;
    ASSERT_TRUE(GameRuns::makeGame("line-game", {kWidth, kHeight, "Lines", "", kScript, {}}, folder));

    const SChildRun game = GameRuns::runGameWithShot(folder, 25);
    EXPECT_EQ(game.status, 0);
    EXPECT_EQ(game.output.find("[error]"), std::string::npos) << game.output;
    EXPECT_EQ(game.output.find("runtime error"), std::string::npos) << game.output;

    // Node a after 20 frames of its spline; a line before create and an
    // end index the line lacks answer 0.
    EXPECT_EQ(readText(folder / "save" / "line-values.txt"),
              "earlyFade=0\nearlyMoving=0\nbadEndFade=0\nnodeA=-47.36,11.04\ndone=1\n");

    const fs::path shot = GameRuns::shotPath(folder);
    Vurne::SImage image;
    ASSERT_TRUE(GameRuns::decodeShot(shot, image));
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    // The linked end sits on node a (centred coordinates, y up), not half a
    // screen away from it.
    bool greenAtNode = false;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const uint8_t* p = pixelAt(image, kWidth / 2 - 47 + dx, kHeight / 2 - 11 + dy);
            greenAtNode = greenAtNode || (p[1] > 128 && p[0] < 128);
        }
    EXPECT_TRUE(greenAtNode) << "the swept line's start is not at its node";

    EXPECT_TRUE(Golden::matchesPicture(image, TestPaths::dataDir() / "scene" / "line_game.png"));
    if (!HasFailure()) fs::remove_all(folder);
}

}  // namespace
