// Ctrl+C (SIGINT), SIGTERM and SIGHUP ask the running game to end as the
// window's close button does: the built executable, started here, ends its normal way
// and writes what it writes at the end. Headless, and in a window on a
// virtual X display (Xvfb; skipped when it is missing) while the script
// error box is up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CChildProcess.h"
#include "CXvfb.h"
#include "GameRuns.h"
#include "Platform/CFileReplacement.h"
#include "TestFiles.h"
#include "TestGuard.h"
#include "ThreadSignals.h"
#include "Vurne/MovieClipWriter.h"
#include "Vurne/SImage.h"

namespace fs = std::filesystem;

namespace {

// Writes "ready" into a file of the save folder once ten frames have run,
// then runs on. The root table holds the file open, so it is complete only
// once the game has ended.
constexpr const char* kReadyAfterTenFrames = R"(
for (local frame = 1; true; frame++) {
  if (frame == 10) {
    ::note <- SQFile("note")
    if (::note.open(GetSavePathRoot() + "ready.txt", 1, 0) == 0) ::note.writeString("ready", 0)
  }
  Suspend()
}
)";

GameRuns::SGame smallGame(const std::string& script)
{
    GameRuns::SGame game;
    game.width = 64;
    game.height = 48;
    game.title = "Stop";
    game.script = script;
    return game;
}

// The game started in `folder`, its standard output and error in
// folder/output.txt.
bool startGame(CChildProcess& game, const fs::path& folder, const std::vector<std::string>& environment)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string output = (folder / "output.txt").string();
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const bool started = game.start(GameRuns::gameCommand(), environment, &actions);
    posix_spawn_file_actions_destroy(&actions);
    return started;
}

// Waits until `ready` holds (the game got far enough), at most TestGuard's
// time.
template <typename Ready>
bool waitUntil(Ready ready)
{
    const auto end = std::chrono::steady_clock::now() + TestGuard::kHangGuard;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The script holds at least `files` files of the save folder open (in the
// root table): kReadyAfterTenFrames has begun writing "ready.txt".
bool holdsOpen(const CChildProcess& game, const fs::path& folder, std::size_t files = 1)
{
    return TestFiles::filesOpenIn(game.pid(), folder / "save") >= files;
}

testing::AssertionResult isWav(const fs::path& file)
{
    const std::string bytes = TestFiles::readText(file);
    if (bytes.size() > 44 && bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 4, "WAVE") == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << file << " is no WAV file (" << bytes.size() << " bytes)";
}

struct SSignal {
    const char* name;
    int number;
};
constexpr SSignal kStopSignals[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};

TEST(StopSignalGame, HeadlessASignalEndsTheGameAndTheLastFrameAndSoundAreWritten)
{
    for (const SSignal& signal : kStopSignals) {
        SCOPED_TRACE(signal.name);
        fs::path folder;
        ASSERT_TRUE(
            GameRuns::makeGame(std::string("stop-") + signal.name, smallGame(kReadyAfterTenFrames), folder));
        const fs::path capture = folder / "capture.wav";
        CChildProcess game;
        ASSERT_TRUE(
            startGame(game, folder,
                      GameRuns::gameEnvironment(folder, 0,
                                                {"VURNE_SCREENSHOT=" + GameRuns::shotPath(folder).string(),
                                                 "VURNE_AUDIO_CAPTURE=" + capture.string()})));
        ASSERT_TRUE(waitUntil([&] { return holdsOpen(game, folder); }))
            << TestFiles::readText(folder / "output.txt");
        ASSERT_TRUE(game.sendSignal(signal.number));
        EXPECT_EQ(game.wait(), 0) << TestFiles::readText(folder / "output.txt");

        EXPECT_EQ(TestFiles::readText(folder / "save" / "ready.txt"), "ready");

        Vurne::SImage shot;
        ASSERT_TRUE(GameRuns::decodeShot(GameRuns::shotPath(folder), shot));
        EXPECT_EQ(shot.width, 64);
        EXPECT_EQ(shot.height, 48);
        EXPECT_TRUE(isWav(capture));
        if (!HasFailure()) fs::remove_all(folder);
    }
}

// Refuses every close request. Holds "ready.txt" open in the root table
// once ten frames have run, and "refused.txt" beside it after the first
// refusal, once the game went on to its next frame.
constexpr const char* kRefusesToClose = R"(
::asked <- false
SQApp("app").setCloseCallback(function() { ::asked = true })
for (local frame = 1; true; frame++) {
  if (frame == 10 || (::asked && !("refused" in getroottable()))) {
    local name = ::asked ? "refused" : "ready"
    getroottable()[name] <- SQFile(name)
    if (getroottable()[name].open(GetSavePathRoot() + name + ".txt", 1, 0) == 0)
      getroottable()[name].writeString("written", 0)
  }
  Suspend()
}
)";

// A game whose close callback refuses takes the first signal as its close
// request and goes on; the second ends it at once, as a second Ctrl+C ends
// any terminal program: killed by the signal, which a shell reports as 130
// or 143.
TEST(StopSignalGame, ASecondSignalEndsAGameThatRefusedTheFirst)
{
    for (const SSignal& signal : kStopSignals) {
        SCOPED_TRACE(signal.name);
        fs::path folder;
        ASSERT_TRUE(GameRuns::makeGame(std::string("stop-refused-") + signal.name, smallGame(kRefusesToClose),
                                       folder));
        CChildProcess game;
        ASSERT_TRUE(startGame(game, folder, GameRuns::gameEnvironment(folder, 0)));
        const fs::path output = folder / "output.txt";
        ASSERT_TRUE(waitUntil([&] { return holdsOpen(game, folder); })) << TestFiles::readText(output);
        ASSERT_TRUE(game.sendSignal(signal.number));
        ASSERT_TRUE(waitUntil([&] { return holdsOpen(game, folder, 2); })) << TestFiles::readText(output);
        ASSERT_TRUE(game.sendSignal(signal.number));
        EXPECT_EQ(game.wait(), -1) << TestFiles::readText(output);
        EXPECT_EQ(game.endingSignal(), signal.number) << TestFiles::readText(output);
        if (!HasFailure()) fs::remove_all(folder);
    }
}

// Set before the frames of kReadyAfterTenFrames: a close callback that, once
// asked, writes "asked.txt" into the save folder and never returns.
constexpr const char* kCloseCallbackNeverAnswers = R"(
SQApp("app").setCloseCallback(function() {
  ::asked <- SQFile("asked")
  if (::asked.open(GetSavePathRoot() + "asked.txt", 1, 0) == 0) ::asked.writeString("asked", 0)
  while (true) {}
})
)";

// The first signal's close request is still being answered: the second
// ends the game at once (a shell reports 130, 143 or 129).
TEST(StopSignalGame, ASecondSignalEndsAGameWhoseCloseCallbackNeverReturns)
{
    for (const SSignal& signal : kStopSignals) {
        SCOPED_TRACE(signal.name);
        fs::path folder;
        ASSERT_TRUE(GameRuns::makeGame(
            std::string("stop-stuck-") + signal.name,
            smallGame(std::string(kCloseCallbackNeverAnswers) + kReadyAfterTenFrames), folder));
        CChildProcess game;
        ASSERT_TRUE(startGame(game, folder, GameRuns::gameEnvironment(folder, 0)));
        const fs::path output = folder / "output.txt";
        ASSERT_TRUE(waitUntil([&] { return holdsOpen(game, folder); })) << TestFiles::readText(output);
        ASSERT_TRUE(game.sendSignal(signal.number));
        // "asked.txt" too, held as "ready.txt" is.
        ASSERT_TRUE(waitUntil([&] { return holdsOpen(game, folder, 2); })) << TestFiles::readText(output);
        ASSERT_TRUE(game.sendSignal(signal.number));
        EXPECT_EQ(game.wait(), -1) << TestFiles::readText(output);
        EXPECT_EQ(game.endingSignal(), signal.number) << TestFiles::readText(output);
        if (!HasFailure()) fs::remove_all(folder);
    }
}

// A movie that plays over and over, its sound mixed, before the frames of
// kReadyAfterTenFrames.
constexpr const char* kMoviePlays = R"(
local clip = SQSprite("clip")
clip.createMovie("media/movie/clip.mkv", 0)
clip.play(1)
)";

// The environment of a game in a window on the virtual display, its GTK
// kept off the desktop's services.
std::vector<std::string> windowEnvironment(std::vector<std::string> environment, const CXvfb& xvfb)
{
    CChildProcess::removeEntry(environment, "VURNE_VIDEO");
    CChildProcess::setEntry(environment, "DISPLAY", xvfb.display());
    CChildProcess::setEntry(environment, "NO_AT_BRIDGE", "1");
    CChildProcess::setEntry(environment, "GSETTINGS_BACKEND", "memory");
    CChildProcess::setEntry(environment, "GTK_THEME", "Adwaita");
    // The libraries behind GTK keep allocations until exit; the game's
    // own are checked by the headless runs.
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    const std::string options = asanOptions && asanOptions[0] ? std::string(asanOptions) + ":" : "";
    CChildProcess::setEntry(environment, "ASAN_OPTIONS", options + "detect_leaks=0");
    return environment;
}

// Every thread the game starts (the renderer's, the archives' readers, the
// movie's decoder, the sound's; in a window SDL's and GTK's too) holds back
// every signal that ends the game through its clean-up, so that the handler
// runs on the thread that makes and renames the saves' new files.
TEST(StopSignalGame, EveryThreadTheGameStartsHoldsTheEndingSignalsBack)
{
    GameRuns::SGame setup = smallGame(std::string(kMoviePlays) + kReadyAfterTenFrames);
    Vurne::SMovieClip clip;
    clip.codec = Vurne::SMovieClip::ECodec::Mpeg4;
    clip.frameCount = 40;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(Vurne::WriteMovieClip(clip, bytes, error)) << error;
    setup.files.emplace_back("cg/media/movie/clip.mkv", std::string(bytes.begin(), bytes.end()));
    CXvfb xvfb;
    for (const bool inAWindow : {false, true}) {
        SCOPED_TRACE(inAWindow ? "in a window" : "headless");
        if (inAWindow && !xvfb.start()) GTEST_SKIP() << "Xvfb is not available for the window";
        fs::path folder;
        ASSERT_TRUE(GameRuns::makeGame(inAWindow ? "threads-window" : "threads-headless", setup, folder));
        std::vector<std::string> environment = GameRuns::gameEnvironment(
            folder, 0, {"VURNE_AUDIO_CAPTURE=" + (folder / "capture.wav").string()});
        if (inAWindow) environment = windowEnvironment(environment, xvfb);
        CChildProcess game;
        ASSERT_TRUE(startGame(game, folder, environment));
        const fs::path output = folder / "output.txt";
        ASSERT_TRUE(waitUntil([&] { return holdsOpen(game, folder); })) << TestFiles::readText(output);
        EXPECT_GE(ThreadSignals::threadCount(game.pid()), 2u);
        EXPECT_EQ(ThreadSignals::threadsNotHolding(game.pid(), ThreadSignals::endingSignals()),
                  std::vector<std::string>{});
        ASSERT_TRUE(game.sendSignal(SIGTERM));
        EXPECT_EQ(game.wait(), 0) << TestFiles::readText(output);
        if (!HasFailure()) fs::remove_all(folder);
    }
}

// In a window the script error box is up until the player answers it; a
// signal ends the box and the game, which says so by its exit status, and
// the ending still writes the last frame.
TEST(StopSignalGame, InAWindowASignalEndsTheScriptErrorBoxAndTheGame)
{
    CXvfb xvfb;
    if (!xvfb.start()) GTEST_SKIP() << "Xvfb is not available";
    for (const SSignal& signal : kStopSignals) {
        SCOPED_TRACE(signal.name);
        fs::path folder;
        ASSERT_TRUE(GameRuns::makeGame(std::string("stop-box-") + signal.name,
                                       smallGame("Suspend()\nlocal x = missingThing + 1\n"), folder));
        const std::vector<std::string> environment = windowEnvironment(
            GameRuns::gameEnvironment(folder, 0, {"VURNE_SCREENSHOT=" + GameRuns::shotPath(folder).string()}),
            xvfb);
        CChildProcess game;
        ASSERT_TRUE(startGame(game, folder, environment));
        const fs::path output = folder / "output.txt";
        // The error is printed just before the box opens; give the box time
        // to come up (a signal before it ends the game all the same).
        ASSERT_TRUE(waitUntil([&] {
            return TestFiles::readText(output).find("vaskel: the game stops:") != std::string::npos;
        })) << TestFiles::readText(output);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        ASSERT_TRUE(game.sendSignal(signal.number));
        EXPECT_EQ(game.wait(), 128 + signal.number) << TestFiles::readText(output);
        Vurne::SImage shot;
        EXPECT_TRUE(GameRuns::decodeShot(GameRuns::shotPath(folder), shot));
        if (!HasFailure()) fs::remove_all(folder);
    }
}

}  // namespace

// Keeps a save open, then fails to open another (a folder is in its way),
// which the game says on standard error, then holds "ready.txt" open.
constexpr const char* kSaveFailsBesideAnOpenOne = R"(
::save <- SQFile("slot")
if (::save.open(GetSavePathRoot() + "slot.sav", 1, 0) == 0) ::save.writeString("the new save", 0)
local failed = SQFile("failed")
failed.open(GetSavePathRoot() + "folder.sav", 1, 0)
::note <- SQFile("note")
if (::note.open(GetSavePathRoot() + "ready.txt", 1, 0) == 0) ::note.writeString("ready", 0)
while (true) Suspend()
)";

// The game's standard output and error go to a pipe that nobody reads any
// more: a failed save's message there neither ends the game nor loses the
// save it holds open, which is complete once a signal has ended the game.
TEST(StopSignalGame, AMessageToAClosedStandardErrorEndsNothing)
{
    fs::path folder;
    ASSERT_TRUE(GameRuns::makeGame("closed-stderr", smallGame(kSaveFailsBesideAnOpenOne), folder));
    fs::create_directories(folder / "save" / "folder.sav");
    TestFiles::writeText(folder / "save" / "slot.sav", "the old save");
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);  // the game keeps no reading end
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    CChildProcess game;
    const bool started = game.start(GameRuns::gameCommand(), GameRuns::gameEnvironment(folder, 0), &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    ASSERT_TRUE(started);
    const auto ended = [&] {
        return TestFiles::readText("/proc/" + std::to_string(game.pid()) + "/stat").find(") Z ") !=
               std::string::npos;
    };
    ASSERT_TRUE(waitUntil([&] { return ended() || holdsOpen(game, folder, 2); }));
    ASSERT_FALSE(ended()) << "a message to the closed standard error ended the game";
    ASSERT_TRUE(game.sendSignal(SIGTERM)) << "the game ended before the signal";
    EXPECT_EQ(game.wait(), 0);
    EXPECT_EQ(game.endingSignal(), 0);
    EXPECT_EQ(TestFiles::readText(folder / "save" / "slot.sav"), "the new save");
    if (!HasFailure()) fs::remove_all(folder);
}

// Opens a save, writes into it and keeps it open in the root table.
constexpr const char* kSaveKeptOpen = R"(
::save <- SQFile("slot")
if (::save.open(GetSavePathRoot() + "slot.sav", 1, 0) == 0) ::save.writeString("the new save", 0)
while (true) Suspend()
)";

// A game killed outright (SIGKILL) while a save is open leaves the old save
// whole and nothing beside it: the new save had no name yet.
TEST(StopSignalGame, AGameKilledWithASaveOpenLeavesNothingBesideTheSave)
{
    fs::path folder;
    ASSERT_TRUE(GameRuns::makeGame("killed-save", smallGame(kSaveKeptOpen), folder));
    if (!Platform::makesUnnamedFiles(folder / "save"))
        GTEST_SKIP() << "this file system makes no unnamed files: a killed save leaves its named new file";
    TestFiles::writeText(folder / "save" / "slot.sav", "the old save");
    CChildProcess game;
    ASSERT_TRUE(startGame(game, folder, GameRuns::gameEnvironment(folder, 0)));
    const fs::path output = folder / "output.txt";
    ASSERT_TRUE(waitUntil([&] { return holdsOpen(game, folder); })) << TestFiles::readText(output);
    ASSERT_TRUE(game.sendSignal(SIGKILL));
    EXPECT_EQ(game.wait(), -1);
    EXPECT_EQ(game.endingSignal(), SIGKILL);
    EXPECT_EQ(TestFiles::readText(folder / "save" / "slot.sav"), "the old save");
    EXPECT_EQ(TestFiles::namesIn(folder / "save"), std::set<std::string>{"slot.sav"});
    if (!HasFailure()) fs::remove_all(folder);
}
