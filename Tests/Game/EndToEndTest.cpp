// The executable on packed archives in a temporary working folder,
// headless, for a fixed number of frames.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "TestGuard.h"
#include "TestPaths.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct SProcess {
    pid_t pid = -1;
    fs::path stderrFile;
};

// Starts a program in a folder with extra environment entries; standard
// error goes to a file.
SProcess start(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& folder,
               const std::vector<std::string>& extraEnvironment)
{
    SProcess process;
    process.stderrFile =
        folder / ("stderr-" + std::to_string(::getpid()) + "-" + std::to_string(rand()) + ".txt");
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
            entry.rfind("XDG_RUNTIME_DIR=", 0) == 0)
            continue;
        environment.push_back(entry);
    }
    environment.push_back("VURNE_VIDEO=headless");
    environment.push_back("SDL_AUDIODRIVER=dummy");
    // The single-instance lock lives in the runtime folder: one per test
    // folder, so a game running on the machine does not stop the tests.
    fs::create_directories(folder / "run");
    environment.push_back("XDG_RUNTIME_DIR=" + (folder / "run").string());
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());

    std::vector<std::string> argv = {program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> argvPointers, envPointers;
    for (auto& a : argv) argvPointers.push_back(a.data());
    argvPointers.push_back(nullptr);
    for (auto& e : environment) envPointers.push_back(e.data());
    envPointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, process.stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    // A failed spawn leaves no child: its pid stays -1, which waitFor and stop
    // refuse (kill(-1) would signal every process the user may signal).
    if (posix_spawn(&process.pid, argv[0].c_str(), &actions, nullptr, argvPointers.data(),
                    envPointers.data()) != 0)
        process.pid = -1;
    fs::current_path(previous);
    posix_spawn_file_actions_destroy(&actions);
    return process;
}

int waitFor(const SProcess& process)
{
    int status = 0;
    if (process.pid <= 0 || ::waitpid(process.pid, &status, 0) != process.pid) return -1000;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
}

// Asks a started game to end and waits for it.
void stop(const SProcess& process)
{
    if (process.pid <= 0) return;
    ::kill(process.pid, SIGTERM);
    waitFor(process);
}

using TestFiles::readText;

class EndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        game = TestPaths::binaryDir() / "Game" / "vaskel";
        packer = TestPaths::binaryDir() / "Tools" / "npkpack";
        folder = TestPaths::makeTempDir("e2e");
        fs::create_directories(folder / "src" / "system");
        std::ofstream(folder / "src" / "system" / "Setting.ini")
            << "[Init]\nSCREEN_WIDTH=64\nSCREEN_HEIGHT=48\nWINDOW_NAME=\"E2E\"\n[App]\nSAVE_PATH=\"save\"\n";
        fs::create_directories(folder / "src" / "script" / "media" / "script");
        std::ofstream(folder / "src" / "script" / "media" / "script" / "main.nut")
            << "local eco = IsEcoMode();\nwhile (true) Suspend();\n";
    }

    // The settings and a start script that suspends every frame.
    void packGame()
    {
        ASSERT_EQ(pack("system.npk", "src/system"), 0);
        ASSERT_EQ(pack("script.npk", "src/script"), 0);
    }

    int pack(const std::string& archive, const std::string& source, const std::vector<std::string>& env = {})
    {
        return waitFor(
            start(packer, {"pack", (folder / archive).string(), (folder / source).string()}, folder, env));
    }

    fs::path game, packer, folder;
};

TEST_F(EndToEnd, RunsFramesAndExitsCleanly)
{
    packGame();
    fs::create_directories(folder / "patch");
    ASSERT_EQ(pack("patch/Extra.NPK", "src/system"), 0);
    const SProcess run = start(game, {"--nodlg"}, folder, {"VURNE_FRAMES=5"});
    EXPECT_EQ(waitFor(run), 0);
    EXPECT_EQ(readText(run.stderrFile).find("[error]"), std::string::npos) << readText(run.stderrFile);
}

TEST_F(EndToEnd, SecondInstanceExitsAtOnce)
{
    packGame();
    // A second instance that starts before the first holds the lock takes
    // it instead and the first ends; the first is then started again.
    SProcess first = start(game, {"--nodlg"}, folder, {});  // runs until it is stopped
    ASSERT_GT(first.pid, 0) << "cannot start " << game;
    int exitCode = 0;
    std::string errors;
    const auto deadline = std::chrono::steady_clock::now() + TestGuard::kHangGuard;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        int status = 0;
        if (::waitpid(first.pid, &status, WNOHANG) == first.pid) {
            first = start(game, {"--nodlg"}, folder, {});
            ASSERT_GT(first.pid, 0) << "cannot start " << game;
            continue;
        }
        const SProcess second = start(game, {"--nodlg"}, folder, {"VURNE_FRAMES=1"});
        exitCode = waitFor(second);
        errors = readText(second.stderrFile);
        if (exitCode != 0) break;
    }
    EXPECT_EQ(exitCode, 255);  // -1
    EXPECT_EQ(errors, "vaskel: the game is already running; this copy ends\n");
    stop(first);
}

TEST_F(EndToEnd, MissingSystemArchiveShowsTheStartupError)
{
    const SProcess run = start(game, {"--nodlg"}, folder, {"VURNE_FRAMES=5"});
    EXPECT_EQ(waitFor(run), 1);
    EXPECT_NE(readText(run.stderrFile).find("システム情報の読み込みに失敗しました"), std::string::npos);
}

TEST_F(EndToEnd, WrongOrMalformedKeyFailsCleanly)
{
    ASSERT_EQ(pack("system.npk", "src/system"), 0);
    const std::string otherKey(64, '7');
    for (const std::string& key : {otherKey, std::string("not-hex")}) {
        SCOPED_TRACE(key);
        const SProcess run =
            start(game, {"--nodlg"}, folder, {"VURNE_FRAMES=5", "VASKEL_ARCHIVE_KEY=" + key});
        EXPECT_EQ(waitFor(run), 1);
        const std::string errors = readText(run.stderrFile);
        EXPECT_NE(errors.find("システム情報の読み込みに失敗しました"), std::string::npos) << errors;
        EXPECT_EQ(errors.find(key), std::string::npos);  // the key is never shown
    }
}

}  // namespace

namespace {

// The bundled sample, as built, loads every font it names: the system fonts
// from its font archive and the installed faces, and the baked bitmap font.
TEST_F(EndToEnd, TheSampleLoadsEveryFont)
{
    const fs::path built = TestPaths::binaryDir() / "Sample" / "game";
    for (const char* archive : {"system.npk", "script.npk", "font.npk"}) {
        ASSERT_TRUE(fs::exists(built / archive)) << archive;
        fs::copy_file(built / archive, folder / archive);
    }
    const SProcess run =
        start(game, {"--nodlg"}, folder, {"VURNE_FRAMES=5", "XDG_DATA_HOME=" + folder.string()});
    EXPECT_EQ(waitFor(run), 0);
    EXPECT_EQ(readText(run.stderrFile).find("[error]"), std::string::npos) << readText(run.stderrFile);
    std::string note;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename().string().ends_with("fonts.txt")) note = readText(entry.path());
    for (const char* font : {"message", "ruby", "message_v", "ruby_v", "latin", "title"})
        EXPECT_NE(note.find(std::string(font) + ": loaded\n"), std::string::npos) << font << " in\n" << note;
}

}  // namespace

namespace {

// Physics comes from the plugin beside the executable, opened when the first
// world is made: a game that makes none never loads Bullet (the loader's own
// record of what it loads shows it; nor HarfBuzz, which only vertical text
// needs), and one whose plugin is missing or broken runs on without worlds
// and names the plugin and why it failed: a copy of the program elsewhere
// does not fall back to the plugin of the build folder.
TEST_F(EndToEnd, PhysicsIsLoadedWithTheFirstWorldFromThePluginBesideTheProgram)
{
    const auto writeScript = [this](const char* text) {
        std::ofstream(folder / "src" / "script" / "media" / "script" / "main.nut") << text;
        ASSERT_EQ(pack("script.npk", "src/script"), 0);
    };
    const auto loaded = [](const std::string& loaderRecord, const char* file) {
        return loaderRecord.find(std::string("file=") + file) != std::string::npos;
    };
    packGame();
    SProcess run = start(game, {"--nodlg"}, folder, {"VURNE_FRAMES=3", "LD_DEBUG=files"});
    EXPECT_EQ(waitFor(run), 0);
    std::string errors = readText(run.stderrFile);
    EXPECT_FALSE(loaded(errors, "libBulletDynamics")) << errors;
    EXPECT_FALSE(loaded(errors, "libharfbuzz")) << "vertical text shaping, which this game has none of";
    EXPECT_FALSE(loaded(errors, (game.parent_path() / "libvaskel-physics.so").c_str())) << errors;

    writeScript("SQApp(\"app\").createPhysicsWorld(1);\nwhile (true) Suspend();\n");
    run = start(game, {"--nodlg"}, folder, {"VURNE_FRAMES=3", "LD_DEBUG=files"});
    EXPECT_EQ(waitFor(run), 0);
    errors = readText(run.stderrFile);
    EXPECT_TRUE(loaded(errors, (game.parent_path() / "libvaskel-physics.so").c_str())) << errors;
    EXPECT_TRUE(loaded(errors, "libBulletDynamics")) << errors;
    EXPECT_EQ(errors.find("physics plugin"), std::string::npos) << errors;

    // A copy of the program with no plugin beside it, then with one that is
    // no library.
    const fs::path copied = folder / "bin" / "vaskel";
    const fs::path besideCopy = copied.parent_path() / "libvaskel-physics.so";
    fs::create_directories(copied.parent_path());
    fs::copy_file(game, copied);
    for (const bool pluginBeside : {false, true}) {
        if (pluginBeside) std::ofstream(besideCopy) << "not a library";
        run = start(copied, {"--nodlg"}, folder, {"VURNE_FRAMES=3"});
        EXPECT_EQ(waitFor(run), 0) << pluginBeside;
        errors = readText(run.stderrFile);
        EXPECT_NE(errors.find("vurne: the physics plugin cannot be used: " + besideCopy.string() +
                              " cannot be loaded"),
                  std::string::npos)
            << pluginBeside << "\n"
            << errors;
    }
}

}  // namespace
