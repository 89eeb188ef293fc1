// The sample figure's motion queue in the real executable, headless: the
// figure that modelgen writes plays "idle" and "wave" in a loop, and the
// script writes down its mesh and material names, its motions' lengths and
// speeds, and the queue position and motion time as the frames go by.
// Headless frames step the clock by exactly one frame interval, so the run
// repeats exactly.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "TestFiles.h"
#include "TestPaths.h"

namespace fs = std::filesystem;

namespace {

const char* const kScript = R"(
::values <- ""
function put(text) { ::values += text + "\n" }

local figure = SQModel("figure")
put("early=" + figure.getLayerActiveMotionIndex(0) + "," + figure.isMotionOver(0))
figure.loadModel("media/model/figure.bin")
local mesh = figure.getMeshName("", 0)
put("mesh=" + mesh + ":" + figure.getMaterialName("", mesh, 0) + "," + figure.getMaterialName("", mesh, 1))
figure.loadMotion("media/model/idle.bin")
figure.loadMotion("media/model/wave.bin")
figure.loadMotion("media/model/missing.bin")
put("idle=" + figure.getMotionMaxFrameTimeByName("idle") + "," + figure.getOriginalMotionSpeedByName("idle"))
put("wave=" + figure.getMotionMaxFrameTimeByName("wave") + "," + figure.getOriginalMotionSpeedByName("wave"))
put("missing=" + figure.getMotionMaxFrameTimeByName("missing"))
figure.addMotion("idle", -1)
figure.addMotion("wave", -1)
figure.addMotion("LOOP", -1)
figure.addMotion("nothing", -1)

local last = -1
for (local frame = 0; frame < 130; frame += 1) {
    local index = figure.getLayerActiveMotionIndex(0)
    if (index != last || frame % 20 == 0)
        put(frame + ":" + index + ":" + format("%.0f", figure.getLayerActiveMotionFrameTime(0)) + ":" +
            figure.isRemainMotion(0))
    last = index
    Suspend()
}
figure.setStopAllMotion(1)
local held = figure.getLayerActiveMotionFrameTime(0)
for (local frame = 0; frame < 5; frame += 1) Suspend()
put("stopped=" + (figure.getLayerActiveMotionFrameTime(0) == held))

local out = SQFile("out")
out.open(GetSavePathRoot() + "motion-values.txt", 1, 0)
out.writeString(::values + "done=1\n", 0)
out = null
while (true) Suspend()
)";

int run(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using TestFiles::readText;

TEST(ModelMotionGame, TheFigurePlaysItsQueueInALoop)
{
    const fs::path folder = TestPaths::makeTempDir("model-motion-game");
    const fs::path bin = TestPaths::binaryDir();
    for (const char* sub : {"src/system", "src/script/media/script", "save", "run"})
        fs::create_directories(folder / sub);
    std::ofstream(folder / "src" / "system" / "Setting.ini")
        << "[Init]\nSCREEN_WIDTH=160\nSCREEN_HEIGHT=120\nWINDOW_NAME=\"Figure\"\n[App]\nSAVE_PATH=\"save\"\n";
    std::ofstream(folder / "src" / "script" / "media" / "script" / "main.nut") << kScript;
    ASSERT_EQ(run((bin / "Tools" / "modelgen").string() + " " + (folder / "src/script/media/model").string()),
              0);
    const std::string packer = (bin / "Tools" / "npkpack").string();
    for (const char* archive : {"system", "script"})
        ASSERT_EQ(run(packer + " pack " + (folder / (std::string(archive) + ".npk")).string() + " " +
                      (folder / "src" / archive).string() + " > /dev/null"),
                  0)
            << archive;

    const int status = run("cd " + folder.string() +
                           " && env -u DISPLAY -u WAYLAND_DISPLAY VURNE_VIDEO=headless SDL_AUDIODRIVER=dummy"
                           " VURNE_FRAMES=145 XDG_RUNTIME_DIR=" +
                           (folder / "run").string() + " XDG_DATA_HOME=" + folder.string() + " " +
                           (bin / "Game" / "vaskel").string() + " --nodlg > /dev/null 2> stderr.txt");
    EXPECT_EQ(status, 0);
    const std::string errors = readText(folder / "stderr.txt");
    EXPECT_EQ(errors.find("[error]"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;

    // Each motion lasts 1000 ms (20 frames at 20 per second). The queue
    // position names the next entry: 1 while idle plays, 0 while wave plays
    // (the loop marker sent it back). A motion starts on the update after
    // the one that finished its predecessor, and plays from 0 in that update.
    // Lines: frame:index:time:pending. Frame 0 queues; the first update
    // (of a frame that took no time) starts idle at 0; idle reaches 1000 ms
    // after 60 steps of 16.67 ms, and wave starts on the next update.
    EXPECT_EQ(readText(folder / "save" / "motion-values.txt"),
              "early=0,0\nmesh=body:cloth,skin\nidle=1000,20\nwave=1000,20\nmissing=0\n"
              "0:0:0:1\n1:1:0:1\n20:1:316:1\n40:1:650:1\n60:1:983:1\n"
              "62:0:16:1\n80:0:316:1\n100:0:650:1\n120:0:983:1\n"
              "122:1:16:1\nstopped=true\ndone=1\n")
        << folder;
    if (!HasFailure()) fs::remove_all(folder);
}

}  // namespace
