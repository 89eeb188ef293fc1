// What the game tells its developer when something fails: small games
// packed and run headless by the built executable, their standard error and
// exit status checked. The player's message boxes stay as they are (headless,
// a box is printed to standard error as "[style] caption: text").
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GameRuns.h"
#include "TestPaths.h"
#include "Vurne/Archive/ArchiveKey.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSuspendForever = "while (true) Suspend()\n";

GameRuns::SGame smallGame(const std::string& script)
{
    GameRuns::SGame game;
    game.width = 64;
    game.height = 48;
    game.title = "Errors";
    game.script = script;
    return game;
}

size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

std::string hexOf(const Vurne::ArchiveKey& key)
{
    std::string text;
    char digits[3];
    for (uint8_t byte : key) {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    return text;
}

// The game stops with status 1 and names the error; the player still gets
// the box.
TEST(ErrorReportGame, ScriptErrorsArePrintedAndEndTheGameWithAFailure)
{
    struct SCase {
        const char* name;
        std::string script;
        std::vector<std::string> printed;
        std::vector<std::string> notPrinted;
    };
    const SCase cases[] = {
        {"run-time",
         "function step(count) {\n"
         "    local label = \"hidden words\"\n"
         "    return count + missingThing\n"
         "}\n"
         "step(3)\n",
         {"vaskel: the game stops: run-time error: ", "missingThing",
          "in function 'step' at media/script/main.nut line 3", "count = 3", "label = a string of 12 bytes"},
         {"hidden words"}},
        {"compile",
         "local x = ;\n",
         {"vaskel: the game stops: compile error in media/script/main.nut line 1, column"},
         {}},
        {"returned", "local x = 1\n", {"the start script media/script/main.nut returned"}, {}},
        {"stack overflow",
         "function f(n) {\n    return f(n + 1) + 1\n}\nf(0)\n",
         {"vaskel: the game stops: run-time error: stack overflow\n",
          "  in function 'f' at media/script/main.nut line 2\n      n = ", "call levels left out",
          "  in function 'main' at media/script/main.nut line 4\n"},
         {"returned"}},
        // Each script thread counts its nested calls afresh; the C stack they
        // share is what runs out.
        {"stack overflow through threads",
         "function f(n) {\n    return ::newthread(f).call(n + 1)\n}\nf(0)\n",
         {"vaskel: the game stops: run-time error: stack overflow\n",
          "  in function 'f' at media/script/main.nut line 2\n      n = 0\n",
          "  in function 'main' at media/script/main.nut line 4\n"},
         {"returned"}},
        // Each level runs inside the Import above it until one is too deep
        // to start: that is the error named, not what the levels above do
        // after their Import (a Suspend inside a native call).
        {"Import of itself",
         "Import(\"main.nut\")\nwhile (true) Suspend()\n",
         {"vaskel: the game stops: run-time error: ", "stack overflow\n",
          "  in function 'main' at media/script/main.nut line 1\n"},
         {"returned", "cannot suspend"}},
        // The lookup of C inside _get goes to _get again.
        {"stack overflow in _get",
         "class C {\n    function _get(k) { local c = C(); return c[k] }\n}\nlocal v = C().a\n",
         {"vaskel: the game stops: run-time error: Native stack overflow\n",
          "  in function 'main' at media/script/main.nut line 4\n"},
         {"returned"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path folder;
        ASSERT_TRUE(GameRuns::makeGame(std::string("script-error-") + c.name, smallGame(c.script), folder));
        const SChildRun run = GameRuns::runGame(folder, 5);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("エラーが発生しました"), std::string::npos) << run.output;
        for (const std::string& text : c.printed)
            EXPECT_NE(run.output.find(text), std::string::npos) << text << " in\n" << run.output;
        for (const std::string& text : c.notPrinted)
            EXPECT_EQ(run.output.find(text), std::string::npos) << text << " in\n" << run.output;
        EXPECT_LT(run.output.size(), 8192u) << "a report the developer can read";
    }
}

// Each failure of start-up names what failed and ends with status 1.
TEST(ErrorReportGame, StartupFailuresNameWhatFailed)
{
    struct SCase {
        const char* name;
        void (*damage)(const fs::path& folder);
        std::vector<std::string> settings;
        std::string printed;
    };
    const SCase cases[] = {
        {"no-system-archive",
         [](const fs::path& folder) { fs::remove(folder / "system.npk"); },
         {},
         "vaskel: the game cannot start: there is no system.npk in the game folder"},
        {"wrong-key",
         nullptr,
         {"VASKEL_ARCHIVE_KEY=" + std::string(64, '7')},
         "vaskel: the game cannot start: system.npk cannot be read: it is damaged, or was packed with "
         "another key"},
        {"malformed-key",
         nullptr,
         {"VASKEL_ARCHIVE_KEY=not-hex"},
         "vaskel: the game cannot start: the setting VASKEL_ARCHIVE_KEY is not 64 hexadecimal digits"},
        {"damaged-system-archive",
         [](const fs::path& folder) {
             std::ofstream(folder / "system.npk", std::ios::binary) << "NPK3 and nothing else";
         },
         {},
         "vaskel: the game cannot start: system.npk cannot be read"},
        {"no-settings",
         [](const fs::path& folder) {
             fs::create_directories(folder / "other");
             std::ofstream(folder / "other" / "readme.txt") << "no settings here\n";
             ASSERT_EQ(GameRuns::pack(folder / "system.npk", folder / "other").status, 0);
         },
         {},
         "vaskel: the game cannot start: system.npk holds no Setting.ini"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path folder;
        ASSERT_TRUE(GameRuns::makeGame(std::string("startup-") + c.name, smallGame(kSuspendForever), folder));
        if (c.damage) c.damage(folder);
        const SChildRun run = GameRuns::runGame(folder, 5, c.settings);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.printed), std::string::npos) << run.output;
    }
}

// A setting of the middleware that it refuses at start-up (an input file,
// a VURNE_* value) is reported by the middleware's own line, and that line
// is all of the report: no line and no box of the engine repeat it under
// another name. Start-up ends with status 1.
TEST(ErrorReportGame, ARefusedSettingIsReportedByItsReasonAlone)
{
    struct SCase {
        const char* name;
        std::string setting;
        std::string printed;
    };
    const SCase cases[] = {
        {"input-not-a-file", "VURNE_INPUT=/dev/zero",
         "vurne: VURNE_INPUT: the input script '/dev/zero' is not a regular file\n"},
        {"input-missing", "VURNE_INPUT=/nonexistent/input.txt",
         "vurne: VURNE_INPUT: cannot read the input script '/nonexistent/input.txt': No such file or "
         "directory\n"},
        {"input-bad-line", "VURNE_INPUT=bad-input.txt",
         "vurne: VURNE_INPUT: bad-input.txt:3: not an event: '20 jump'\n"},
        {"frames", "VURNE_FRAMES=many", "vurne: VURNE_FRAMES must be a positive whole number, not 'many'\n"},
    };
    fs::path folder;
    ASSERT_TRUE(GameRuns::makeGame("startup-refused-setting", smallGame(kSuspendForever), folder));
    std::ofstream(folder / "bad-input.txt") << "# one good line, one bad\n10 key down 0x3C\n20 jump\n";
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SChildRun run = GameRuns::runGame(folder, 5, {c.setting});
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_EQ(run.output, c.printed);
    }
}

// A picture, sound, movie or font that cannot be read is named once, however
// often it is asked for; the game goes on.
TEST(ErrorReportGame, UnreadableMediaAreNamedOncePerName)
{
    GameRuns::SGame game = smallGame(R"(
::kept <- []
foreach (i, name in ["media/cg/missing.png", "media/cg/missing.png", "media/cg/damaged.png"]) {
    local sprite = SQSprite("picture" + i)
    sprite.create(name, -1, 0, 0, 0)
    ::kept.append(sprite)
}
local movie = SQSprite("movie"); movie.createMovie("media/movie/missing.mkv", 0); ::kept.append(movie)
foreach (i, name in ["media/sound/missing.ogg", "media/sound/damaged.wav"]) {
    local sound = SQSound("sound" + i); sound.load(name); ::kept.append(sound)
}
SQApp("app").loadFont("nofont", "")
while (true) Suspend()
)");
    game.files = {{"cg/media/cg/damaged.png", "not a picture"},
                  {"sound/media/sound/damaged.wav", "not a sound"}};
    fs::path folder;
    ASSERT_TRUE(GameRuns::makeGame("unreadable-media", game, folder));
    const SChildRun run = GameRuns::runGame(folder, 5);
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string lines[] = {
        "cannot read picture media/cg/missing.png: not in any archive or folder\n",
        "cannot read picture media/cg/damaged.png: not a PNG or JPEG picture\n",
        "cannot read movie media/movie/missing.mkv: not in any archive or folder\n",
        "cannot read sound media/sound/missing.ogg: not in any archive or folder\n",
        "cannot read sound media/sound/damaged.wav: not a WAV, Ogg Vorbis, FLAC or Opus sound",
        "cannot read font media/font/nofont.bin: not in any archive or folder\n",
    };
    for (const std::string& line : lines)
        EXPECT_EQ(countOf(run.output, line), 1u) << line << " in\n" << run.output;
}

// The archive key does not stay in the environment, where scripts (and
// child processes) could read it.
TEST(ErrorReportGame, ScriptsCannotReadTheArchiveKey)
{
    fs::path folder;
    ASSERT_TRUE(GameRuns::makeGame(
        "key-environment",
        smallGame("if (getenv(\"VASKEL_ARCHIVE_KEY\") != null) throw \"the key is readable\"\n" +
                  std::string(kSuspendForever)),
        folder));
    const std::string key = hexOf(Vurne::developmentArchiveKey());
    const SChildRun run = GameRuns::runGame(folder, 5, {"VASKEL_ARCHIVE_KEY=" + key});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("[error]"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(key), std::string::npos);
}

// A windowed game without an audio device names no platform library, shows
// no box and plays on silently. It says so in one line that names the
// reason: the audio library's own error printing stays off standard error
// (ALSA, on a machine without a sound card, prints eight lines of it).
TEST(ErrorReportGame, NoAudioDeviceIsToldInOneLineWithItsReason)
{
    fs::path folder;
    ASSERT_TRUE(GameRuns::makeGame("no-audio", smallGame(kSuspendForever), folder));
    const struct {
        const char* driver;  // SDL_AUDIODRIVER
        const char* reason;  // a part of the reason the line names
    } cases[] = {
        {"no-such-driver", "no-such-driver"},
        {"alsa", "ALSA"},
    };
    const std::string told = "vaskel: The audio device could not be opened (";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.driver);
        const SChildRun run = GameRuns::runGame(
            folder, 5,
            {"VURNE_VIDEO=sdl", "SDL_VIDEODRIVER=dummy", std::string("SDL_AUDIODRIVER=") + c.driver});
        EXPECT_EQ(run.status, 0) << run.output;
        if (std::string(c.driver) == "alsa" && run.output.find(told) == std::string::npos)
            GTEST_SKIP() << "ALSA opened a sound card here:\n" << run.output;
        const size_t at = run.output.find(told);
        ASSERT_NE(at, std::string::npos) << run.output;
        const size_t end = run.output.find('\n', at);
        const std::string line = run.output.substr(at, end == std::string::npos ? end : end + 1 - at);
        EXPECT_NE(line.find(c.reason, told.size()), std::string::npos) << line;
        EXPECT_EQ(run.output, line) << "more than the one line";
        EXPECT_EQ(run.output.find("XAudio2"), std::string::npos) << run.output;
    }
}

}  // namespace
