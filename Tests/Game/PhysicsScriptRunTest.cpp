// The physics script classes in the executable itself: a start script makes
// a world, bodies and a joint, lets the application step it, and writes what
// it measured through SQFile; the test reads the lines back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "GameRuns.h"
#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;

using TestFiles::readText;

// The ball and the rays share x = 0 and z = 0, while the anchor and the bob stand at x = 6, so the
// hanging pair stays out of the rays' way. Each SQMATH_RET_2 is copied before the next
// getPosition, which writes its own result there. Nothing is written until 150 suspends have
// passed, and out is released before the endless loop that keeps the script alive.
constexpr const char* kScript = R"(
function v(x, y, z) { return {x = x, y = y, z = z} }
local app = SQApp("app")
local created = app.createPhysicsWorld(1)
local w = SQPhysics("w")
local bound = w.init(1)
local ground = SQRigidBody("ground"); ground.createPlane(v(0, 0, 0), v(0, 1, 0), 1)
local ball = SQRigidBody("ball"); ball.createSphere(1.0, v(0, 3, 0), 0.5, 1)
local anchor = SQRigidBody("anchor"); anchor.createBox(0.0, v(6, 6, 0), v(1, 1, 1), 1)
local bob = SQRigidBody("bob"); bob.createSphere(1.0, v(6, 3, 0), 0.25, 1)
local attached = bob.attachWithBallJoint("string", "anchor", v(6, 5.5, 0), 1)
local j = SQJoint("j")
local found = j.create("bob", "string")
for (local i = 0; i < 150; i++) Suspend()
ball.getPosition()
local restY = SQMATH_RET_2
bob.getPosition()
local bobY = SQMATH_RET_2
local ray = w.rayTest(0.0, 5.0, 0.0, 0.0, -5.0, 0.0, 1)
local masked = w.rayTest(0.0, 5.0, 0.0, 0.0, -5.0, 0.0, 0x10000)
local sweep = w.sweepTest("ball", 0.0, 5.0, 0.0, 0.0, 1)
local missing = w.sweepTest("nobody", 0.0, 5.0, 0.0, 0.0, 1)
local out = SQFile("out")
out.open(GetSavePathRoot() + "physics-results", 1, 0)
local lines = [
    "created=" + created, "bound=" + bound, "attached=" + attached, "found=" + found,
    "erp=" + j.getERP(), "rest=" + restY, "bob=" + bobY,
    "ray.name=" + ray.name, "ray.normal.y=" + ray.normal.y,
    "ray.position=" + ray.position.y,
    "masked=" + (masked == null ? "null" : "hit"),
    "sweep=" + (sweep == null ? "null" : sweep.name),
    "missing=" + missing,
]
foreach (line in lines) out.writeString(line + "\n", 0)
out = null
while (true) Suspend()
)";

// Splits each line at its first '=', so "ray.name=ball" gives "ball" under "ray.name" and a value
// may itself hold '='. Lines without one are skipped, and a repeated key keeps its last value.
std::map<std::string, std::string> parse(const std::string& text)
{
    std::map<std::string, std::string> values;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

}  // namespace

TEST(PhysicsScriptRun, AStartScriptSimulatesAndReportsThroughAFile)
{
    fs::path folder;
    ASSERT_TRUE(GameRuns::makeGame("physics-run", {64, 48, "Physics", "", kScript, {}}, folder));
    // The frame count must exceed the script's 150 suspends; 160 leaves a few frames to measure
    // and write.
    const SChildRun game = GameRuns::runGame(folder, 160);
    EXPECT_EQ(game.status, 0);
    const std::string& errors = game.output;
    EXPECT_EQ(errors.find("[error]"), std::string::npos) << errors;

    fs::path results;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename() == "physics-results") results = entry.path();
    ASSERT_FALSE(results.empty()) << "the script did not reach its end\n" << errors;
    // A key the script did not write reads as an empty string here, which fails the comparisons
    // and makes std::stof throw.
    auto values = parse(readText(results));
    EXPECT_EQ(values["created"], "0");
    EXPECT_EQ(values["bound"], "1");
    EXPECT_EQ(values["attached"], "0");
    EXPECT_EQ(values["found"], "0");
    EXPECT_NEAR(std::stof(values["erp"]), 0.2f, 1e-6f);
    EXPECT_NEAR(std::stof(values["rest"]), 0.5f, 0.02f);  // the sphere rests at its radius
    // The bob starts at y = 3, straight under the pivot at 5.5, so the joint holds it near 3.
    // Loose, it would end near its radius, 0.25, under the lower limit.
    EXPECT_LT(std::stof(values["bob"]), 5.5f);            // hangs below the pivot
    EXPECT_GT(std::stof(values["bob"]), 2.5f);            // held by the joint, not on the ground
    EXPECT_EQ(values["ray.name"], "ball");
    EXPECT_NEAR(std::stof(values["ray.normal.y"]), 1.0f, 1e-3f);
    // The top of the resting ball: centre 0.5 plus radius 0.5. The tolerance is wider than the one
    // for the rest height, whose error it includes.
    EXPECT_NEAR(std::stof(values["ray.position"]), 1.0f, 0.03f);
    EXPECT_EQ(values["masked"], "null");
    EXPECT_EQ(values["sweep"], "null");  // nothing above the ball
    // An unknown body name gives -1, unlike the null of a sweep that meets nothing.
    EXPECT_EQ(values["missing"], "-1");
    if (!HasFailure()) fs::remove_all(folder);
}
