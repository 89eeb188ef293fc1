// The start script run by the real host inside the application's main loop,
// headless: suspending every frame, the soft reset asked for by SQDes, and
// the error box after a script error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "App/AppGlobals.h"
#include "App/CApp.h"
#include "App/CAppSystemState.h"
#include "Platform/MessageBox.h"
#include "Platform/Messages.h"
#include "Script/CSquirrel.h"
#include "TestPaths.h"
#include "Vurne/TestClock.h"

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

int framesLeft = 0;

int recordFrame()
{
    CSquirrel* host = CApp::instance->scriptHost;
    frames().push_back({host->runState, host->mathRegisters.values[SMathRegisters::RET_5]});
    if (--framesLeft == 0) Platform::PostQuitMessage(0);
    return 0;
}

class ScriptAppTest : public testing::Test {
protected:
    void SetUp() override
    {
        frames().clear();
        previousFolder = std::filesystem::current_path();
        std::filesystem::path folder = TestPaths::makeTempDir("script-app");
        std::filesystem::create_directories(folder / "media" / "script");
        std::filesystem::current_path(folder);
        Vurne::EnableTestClock();
        previousPresenter = Platform::setMessageBoxPresenter([this](const Platform::SMessageBoxRequest& box) {
            boxes.push_back(box.text);
            return Platform::IDOK;
        });
        auto& globals = Vaskel::appGlobals();
        globals.englishText = 1;
        globals.enable3D = 0;
        globals.systemSettingsFileName = "system.dat";
        Vaskel::setSavePathRoot(folder.string());
    }
    void TearDown() override
    {
        if (CApp* current = CApp::instance) {
            current->shutdown();
            current->release();
        }
        Platform::setMessageBoxPresenter(previousPresenter);
        Vurne::DisableTestClock();
        std::filesystem::current_path(previousFolder);
    }

    void runGame(const std::string& mainScript, int frameCount)
    {
        std::ofstream("media/script/main.nut") << mainScript;
        ASSERT_EQ(Vaskel::createApp(64, 48, "ScriptAppTest", nullptr), 0);
        framesLeft = frameCount;
        CApp::instance->frameCallback = recordFrame;
        EXPECT_EQ(CApp::instance->run(), 0);
    }

    std::vector<std::string> boxes;
    Platform::MessageBoxPresenter previousPresenter;
    std::filesystem::path previousFolder;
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
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ScriptAppTest, ScriptErrorShowsTheErrorBoxAndEndsTheGame)
{
    runGame("Suspend()\nlocal x = undefinedName\n", 50);
    EXPECT_EQ(frames().size(), 3u) << "the failing step, then the box on the next frame";
    EXPECT_EQ(boxes.size(), 1u);
}

}  // namespace
