// A run asked to leave its last frame (VURNE_SCREENSHOT) or everything it
// mixed (VURNE_AUDIO_CAPTURE) where that cannot be written fails: the file is
// named with its reason, the exit status is 1, and what is at the path stays,
// so that a harness that checks the status never compares what an earlier
// run left there.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "GameRuns.h"
#include "TestFiles.h"

namespace fs = std::filesystem;

TEST(FailedRecordingGame, AScreenshotOrCaptureThatCannotBeWrittenFailsTheRun)
{
    struct SCase {
        const char* setting;
        const char* fileName;
    };
    const SCase cases[] = {
        {"VURNE_SCREENSHOT", "shot.png"},
        {"VURNE_AUDIO_CAPTURE", "capture.wav"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.setting);
        fs::path folder;
        ASSERT_TRUE(GameRuns::makeGame("failed-recording",
                                       {32, 24, "Recording", "", "while (true) Suspend()\n", {}}, folder));
        // A folder at the path, holding an earlier run's file.
        const fs::path at = folder / c.fileName;
        fs::create_directories(at);
        TestFiles::writeText(at / "earlier", "an earlier run's");
        const SChildRun game = GameRuns::runGame(folder, 3, {std::string(c.setting) + "=" + at.string()});
        EXPECT_EQ(game.status, 1) << game.output;
        EXPECT_NE(game.output.find(std::string("vurne: ") + c.setting + ": cannot write '" + at.string() +
                                   "': " + at.string() + " is not a regular file\n"),
                  std::string::npos)
            << game.output;
        EXPECT_EQ(TestFiles::namesIn(at), std::set<std::string>{"earlier"});
        EXPECT_EQ(TestFiles::readText(at / "earlier"), "an earlier run's");
        if (!HasFailure()) fs::remove_all(folder);
    }
}
