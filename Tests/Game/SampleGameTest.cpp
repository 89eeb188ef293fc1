// The bundled sample as built, run headless by the real executable with
// scripted input (VURNE_INPUT): its title, the story's first line and the
// tour's first page match their reference pictures to the bit with one
// render thread and with several; F2 shows and hides the debug text; each
// answer of the story's question leads to its own lines, and a line saved
// in a slot comes back, the same to the bit, when the game is started again
// and the slot loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../Vurne/Source/Image/ImageCodec.h"
#include "GameRuns.h"
#include "Golden.h"
#include "TestFiles.h"
#include "TestPaths.h"

namespace fs = std::filesystem;

namespace {

// The sample's frames run on the frame clock when headless: 60 a second, so
// an input event at t ms lands in frame t * 60 / 1000.
constexpr int kFramesPerSecond = 60;

// Where the sample's buttons are (the title's menu without a save: Start,
// Tour, Quit; with one: Start, Continue, Tour, Quit).
constexpr int kMenuX = 640;
constexpr int kStartY = 384;
constexpr int kTourY = 448;
constexpr int kContinueY = 448;
constexpr int kAnswerY[] = {252, 342};
constexpr int kSaveSlot1[] = {855, 214};
constexpr int kLoadSlot1[] = {955, 214};

std::string click(int ms, int x, int y, const char* button = "left")
{
    return std::to_string(ms) + " mouse move " + std::to_string(x) + " " + std::to_string(y) + "\n" +
           std::to_string(ms + 30) + " mouse down " + button + "\n" + std::to_string(ms + 80) + " mouse up " +
           button + "\n";
}

int framesUntil(int ms)
{
    return ms * kFramesPerSecond / 1000;
}

class SampleGame : public testing::Test {
protected:
    void SetUp() override
    {
        folder = TestPaths::makeTempDir("sample-game");
        const fs::path built = TestPaths::binaryDir() / "Sample" / "game";
        for (const char* archive :
             {"system.npk", "script.npk", "cg.npk", "font.npk", "sound.npk", "voice.npk"}) {
            ASSERT_TRUE(fs::exists(built / archive)) << archive << " (build the sample_*_archive targets)";
            fs::copy_file(built / archive, folder / archive);
        }
    }

    // Runs the sample for `frames` frames with the input events and the
    // render thread count; its last frame is decoded into `image`.
    testing::AssertionResult play(const std::string& name, const std::string& events, int frames, int threads,
                                  Vurne::SImage& image)
    {
        const fs::path input = folder / (name + "-input.txt");
        std::ofstream(input) << events;
        shot = folder / (name + "-" + std::to_string(threads) + ".png");
        const SChildRun run =
            GameRuns::runGame(folder, frames,
                              {"VURNE_INPUT=" + input.string(), "VURNE_SCREENSHOT=" + shot.string(),
                               "VURNE_RENDER_THREADS=" + std::to_string(threads)});
        if (run.status != 0)
            return testing::AssertionFailure() << name << " ended with " << run.status << ":\n" << run.output;
        if (run.output.find("[error]") != std::string::npos)
            return testing::AssertionFailure() << name << ":\n" << run.output;
        return GameRuns::decodeShot(shot, image);
    }

    fs::path saveFolder() const { return folder / "dev" / "Save"; }

    fs::path folder;
    fs::path shot;
};

TEST_F(SampleGame, TitleFirstLineAndTourPageMatchTheirPicturesWithOneOrSeveralRenderThreads)
{
    struct SCase {
        const char* name;
        std::string events;
        int frames;
    };
    const SCase cases[] = {
        {"title", "", 150},
        {"story-first-line", click(1900, kMenuX, kStartY), framesUntil(3400)},
        {"tour-text", click(1900, kMenuX, kTourY) + "2500 mouse move 700 300\n", framesUntil(3400)},
    };
    for (const SCase& c : cases) {
        for (int threads : {1, 4}) {
            SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(threads) + " render threads");
            fs::remove_all(folder / "dev");
            Vurne::SImage image;
            ASSERT_TRUE(play(c.name, c.events, c.frames, threads, image));
            EXPECT_TRUE(Golden::matchesPicture(
                image, TestPaths::dataDir() / "sample" / (std::string(c.name) + ".png")));
        }
    }
}

// No debug text by default; F2 shows it over the title and hides it again.
TEST_F(SampleGame, F2ShowsAndHidesTheDebugText)
{
    const std::string f2 = "key down 0x3C\n";
    const std::string f2Up = "key up 0x3C\n";
    Vurne::SImage once, twice;
    ASSERT_TRUE(play("f2-once", "500 " + f2 + "550 " + f2Up, 150, 2, once));
    ASSERT_TRUE(play("f2-twice", "500 " + f2 + "550 " + f2Up + "900 " + f2 + "950 " + f2Up, 150, 2, twice));
    Vurne::SImage title;
    ASSERT_TRUE(GameRuns::decodeShot(TestPaths::dataDir() / "sample" / "title.png", title));
    EXPECT_FALSE(once.rgba == title.rgba) << "F2 shows nothing; see " << folder;
    EXPECT_TRUE(twice.rgba == title.rgba) << "a second F2 leaves debug text; see " << shot;
}

// What a save slot holds: the tag, the version, the line and the answer.
struct SSlot {
    std::string tag;
    int32_t version = 0, line = 0, answer = 0;
};

SSlot readSlot(const fs::path& path)
{
    const std::vector<uint8_t> bytes = TestFiles::readBytes(path);
    SSlot slot;
    std::size_t at = 0;
    while (at < bytes.size() && bytes[at] != 0) slot.tag += static_cast<char>(bytes[at++]);
    at += 1;
    auto next = [&]() {
        int32_t value = 0;
        for (int k = 0; k < 4 && at < bytes.size(); ++k)
            value |= static_cast<int32_t>(bytes[at++]) << (8 * k);
        return value;
    };
    slot.version = next();
    slot.line = next();
    slot.answer = next();
    return slot;
}

TEST_F(SampleGame, EachAnswerLeadsToItsOwnLineWhichASaveBringsBackAfterARestart)
{
    // Through the first lines to the question, an answer, and its first
    // line saved in slot 1 from the right-click menu, which then closes.
    const int32_t answerLine[] = {6, 8};
    Vurne::SImage saved[2];
    for (int answer : {0, 1}) {
        SCOPED_TRACE("answer " + std::to_string(answer));
        fs::remove_all(folder / "dev");
        // A line is typed out within a second: each click goes on to the next.
        std::string events = click(1900, kMenuX, kStartY);
        for (int ms = 3100; ms <= 7900; ms += 1200) events += click(ms, kMenuX, 300);
        events += click(9100, kMenuX, kAnswerY[answer]);
        events += click(10300, kMenuX, 300, "right");
        events += click(11000, kSaveSlot1[0], kSaveSlot1[1]);
        events += click(11700, kMenuX, 300, "right");
        ASSERT_TRUE(play("answer-" + std::to_string(answer), events, framesUntil(13000), 2, saved[answer]));

        const SSlot slot = readSlot(saveFolder() / "slot1.sav");
        EXPECT_EQ(slot.tag, "VASKEL-SAMPLE-SAVE");
        EXPECT_EQ(slot.version, 1);
        EXPECT_EQ(slot.line, answerLine[answer]);
        EXPECT_EQ(slot.answer, answer);

        // Started again: Continue, load slot 1, and the line is back as it was.
        Vurne::SImage loaded;
        ASSERT_TRUE(play("load-" + std::to_string(answer),
                         click(1900, kMenuX, kContinueY) + click(2700, kLoadSlot1[0], kLoadSlot1[1]) +
                             "2800 mouse move 640 300\n",
                         framesUntil(4800), 2, loaded));
        EXPECT_TRUE(loaded.rgba == saved[answer].rgba)
            << "the loaded line differs from the saved one; see " << shot;
    }
    EXPECT_FALSE(saved[0].rgba == saved[1].rgba) << "both answers lead to the same picture";
    // Both answers' first lines are still at the station: the sky at the
    // top of the screen is the same (the other answer's walk to the river
    // must not count).
    ASSERT_EQ(saved[0].rgba.size(), saved[1].rgba.size());
    EXPECT_TRUE(
        std::equal(saved[0].rgba.begin(), saved[0].rgba.begin() + 1280 * 4 * 100, saved[1].rgba.begin()));
}

}  // namespace
