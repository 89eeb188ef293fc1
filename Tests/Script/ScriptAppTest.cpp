// The start script run by the real host inside the application's main loop,
// headless: suspending every frame, the soft reset asked for by SQDes, and
// the error box after a script error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "App/CApp.h"
#include "CHeadlessApp.h"
#include "Script/CSquirrel.h"

namespace {

using Vaskel::CApp;
using Vaskel::CSquirrel;
using Vaskel::Squirrel::SMathRegisters;

struct SFrameRecord {
    int runState;
    float marker;  // SQMATH_RET_5, set by the start script
};

std::vector<SFrameRecord>& frames()
{
    static std::vector<SFrameRecord> records;
    return records;
}

int recordFrame()
{
    CSquirrel* host = CApp::instance->scriptHost;
    frames().push_back({host->runState, host->mathRegisters.values[SMathRegisters::RET_5]});
    return 0;
}

class ScriptAppTest : public testing::Test {
protected:
    void SetUp() override { frames().clear(); }

    void runGame(const std::string& mainScript, int frameCount)
    {
        headless.writeStartScript(mainScript);
        ASSERT_EQ(headless.create(64, 48, "ScriptAppTest"), 0);
        EXPECT_EQ(headless.run(frameCount, 0, recordFrame), 0);
    }

    CHeadlessApp headless{"script-app"};
};

TEST_F(ScriptAppTest, ResetRequestReloadsTheStartScriptAfterTheFrame)
{
    runGame(
        "local des = SQDes(\"des\")\nSQMATH_RET_5 = 1.0\nSuspend()\ndes.reset()\n"
        "while (true) Suspend()\n",
        5);
    ASSERT_EQ(frames().size(), 5u);
    // Before each frame's script step: not loaded, suspended at the first
    // Suspend; the step of frame 2 asks for the reset, done after that frame,
    // so frame 3 starts the script again from its beginning (and so on).
    const SFrameRecord expected[] = {{-1, 0.0f}, {2, 1.0f}, {-1, 0.0f}, {2, 1.0f}, {-1, 0.0f}};
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames()[i].runState, expected[i].runState);
        EXPECT_EQ(frames()[i].marker, expected[i].marker);
    }
    EXPECT_TRUE(headless.boxes().empty());
}

TEST_F(ScriptAppTest, ScriptErrorShowsTheErrorBoxAndEndsTheGame)
{
    runGame("Suspend()\nlocal x = undefinedName\n", 50);
    EXPECT_EQ(frames().size(), 3u) << "the failing step, then the box on the next frame";
    EXPECT_EQ(headless.boxes().size(), 1u);
}

}  // namespace
