// The bundled sample as built, run headless by the real executable with
// scripted input (VURNE_INPUT): its title, the story's first line and the
// tour's first page match their reference pictures to the bit with one
// render thread and with several; F2 shows and hides the debug text; Enter,
// Space and the pad's A button go on with the story as a click does; each
// answer of the story's question leads to its own lines, and a line saved
// in a slot comes back, the same to the bit and in the language it was
// saved in, when the game is started again and the slot loaded; a save
// that the disk refuses is told by the menu, whose slot keeps its old line.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "GameRuns.h"
#include "Golden.h"
#include "SampleRuns.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "Vurne/ImageCodec.h"

namespace fs = std::filesystem;

namespace {

using SampleRuns::click;
using SampleRuns::framesUntil;

// Where the sample's buttons are (the title's menu without a save: Start,
// Tour, Quit; with one: Start, Continue, Tour, Quit).
constexpr int kMenuX = 640;
constexpr int kStartY = 384;
constexpr int kTourY = 448;
constexpr int kContinueY = 448;
constexpr int kAnswerX = 270;
constexpr int kAnswerY[] = {232, 322};
constexpr int kSaveSlot1[] = {820, 214};
constexpr int kLoadSlot1[] = {970, 214};
constexpr int kLanguage[] = {320, 544};
// The story's first line is typed out by then (the title fades out first).
constexpr int kFirstLineShownMs = 3700;
// A line is typed out within this time, and its cursor is in.
constexpr int kLineMs = 1500;

// A key (scan code) or the first pad's button (mask) pressed at the time a
// click at ms would press the mouse button.
std::string press(int ms, const std::string& device, const std::string& code)
{
    const std::string what = device == "key" ? "key " : "pad ";
    const std::string which = device == "key" ? code : "0 " + code;
    return std::to_string(ms + 30) + " " + what + "down " + which + "\n" + std::to_string(ms + 80) + " " +
           what + "up " + which + "\n";
}

class SampleGame : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SampleRuns::makeSampleFolder("sample-game", folder)); }

    // Runs the sample for `frames` frames with the input events and the
    // render thread count; its last frame is decoded into `image`.
    testing::AssertionResult play(const std::string& name, const std::string& events, int frames, int threads,
                                  Vurne::SImage& image)
    {
        shot = folder / (name + "-" + std::to_string(threads) + ".png");
        return SampleRuns::playSample(folder, name, events, frames, threads, image);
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
        {"story-first-line", click(1900, kMenuX, kStartY), framesUntil(kFirstLineShownMs + 600)},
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

// A key or pad press goes on with the story as a click does: a press while
// the first line is typed shows it whole, the next shows the second line.
// Each way ends on the same picture as clicks, which is not the first line.
TEST_F(SampleGame, EnterSpaceAndThePadsAButtonGoOnAsAClickDoes)
{
    const int typing = kFirstLineShownMs - 700;  // the first line is being typed
    const int shown = kFirstLineShownMs;
    const int frames = framesUntil(shown + kLineMs);
    const std::string start = click(1900, kMenuX, kStartY) + "2000 mouse move 640 300\n";
    Vurne::SImage clicked, still;
    ASSERT_TRUE(
        play("clicks", start + click(typing, kMenuX, 300) + click(shown, kMenuX, 300), frames, 2, clicked));
    ASSERT_TRUE(play("no-press", start, frames, 2, still));
    EXPECT_FALSE(clicked.rgba == still.rgba) << "clicks did not go on; see " << folder;
    const struct {
        const char* name;
        const char* device;
        const char* code;
    } presses[] = {{"Enter", "key", "0x1C"},
                   {"keypad Enter", "key", "0x9C"},
                   {"Space", "key", "0x39"},
                   {"pad A", "pad", "0x1000"}};
    for (const auto& p : presses) {
        SCOPED_TRACE(p.name);
        Vurne::SImage pressed;
        ASSERT_TRUE(play(std::string("press-") + p.code,
                         start + press(typing, p.device, p.code) + press(shown, p.device, p.code), frames, 2,
                         pressed));
        EXPECT_TRUE(pressed.rgba == clicked.rgba) << "see " << shot;
    }
}

// What a save slot holds: the tag, the version, the line and the answer.
struct SSlot {
    std::string tag;
    int32_t version = 0, line = 0, answer = 0, english = 0;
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
    slot.english = next();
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
        // Each click comes once the line is typed out and goes on to the next.
        std::string events = click(1900, kMenuX, kStartY);
        int ms = kFirstLineShownMs;
        for (int line = 0; line < 5; ++line, ms += kLineMs) events += click(ms, kMenuX, 300);
        events += click(ms, kAnswerX, kAnswerY[answer]);
        events += click(ms + 1200, kMenuX, 300, "right");
        events += click(ms + 1900, kSaveSlot1[0], kSaveSlot1[1]);
        events += click(ms + 2600, kMenuX, 300, "right");
        ASSERT_TRUE(
            play("answer-" + std::to_string(answer), events, framesUntil(ms + 3900), 2, saved[answer]));

        const SSlot slot = readSlot(saveFolder() / "slot1.sav");
        EXPECT_EQ(slot.tag, "VASKEL-SAMPLE-SAVE");
        EXPECT_EQ(slot.version, 2);
        EXPECT_EQ(slot.line, answerLine[answer]);
        EXPECT_EQ(slot.answer, answer);
        EXPECT_EQ(slot.english, 0);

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

// The language is part of the save: a line saved in English comes back in
// English after Continue, though the game starts in Japanese.
TEST_F(SampleGame, ContinueKeepsTheLanguageOfTheSave)
{
    const int menu = kFirstLineShownMs;
    std::string events = click(1900, kMenuX, kStartY) + click(menu, kMenuX, 300, "right");
    events += click(menu + 700, kLanguage[0], kLanguage[1]);  // the first line is typed anew in English
    events += click(menu + 1400, kSaveSlot1[0], kSaveSlot1[1]);
    events += click(menu + 2100, kMenuX, 300, "right");
    Vurne::SImage saved;
    ASSERT_TRUE(play("english", events, framesUntil(menu + 4500), 2, saved));
    const SSlot slot = readSlot(saveFolder() / "slot1.sav");
    EXPECT_EQ(slot.version, 2);
    EXPECT_EQ(slot.line, 0);
    EXPECT_EQ(slot.english, 1);

    Vurne::SImage loaded;
    ASSERT_TRUE(play("continue-english",
                     click(1900, kMenuX, kContinueY) + click(2700, kLoadSlot1[0], kLoadSlot1[1]) +
                         "2800 mouse move 640 300\n",
                     framesUntil(5500), 2, loaded));
    EXPECT_TRUE(loaded.rgba == saved.rgba) << "the line came back in another language; see " << shot;
}

// A save slot as the sample of version 1 wrote it: no language.
void writeVersion1Slot(const fs::path& path, int32_t line, int32_t answer)
{
    std::string bytes = std::string("VASKEL-SAMPLE-SAVE") + '\0';
    for (int32_t value : {1, line, answer})
        for (int k = 0; k < 4; ++k)
            bytes += static_cast<char>((static_cast<uint32_t>(value) >> (8 * k)) & 0xFF);
    std::ofstream(path, std::ios::binary) << bytes;
}

// A save on a full disk fails for real: the menu says so and its slot keeps
// the line of the save it still holds (one of the previous sample's, without
// a language), which stays on the disk. Against the same menu without the
// save, only the line that tells of the failure differs.
TEST_F(SampleGame, AFailedSaveIsToldAndTheSlotKeepsItsOldLine)
{
    const int menu = kFirstLineShownMs;
    const std::string open = click(1900, kMenuX, kStartY) + click(menu, kMenuX, 300, "right");
    const std::string overSave = std::to_string(menu + 700) + " mouse move " + std::to_string(kSaveSlot1[0]) +
                                 " " + std::to_string(kSaveSlot1[1]) + "\n";
    const int frames = framesUntil(menu + 1500);

    // Slot 1 without a save, then with the previous sample's save: its row
    // shows the saved line instead of "empty".
    constexpr int kSlot1Top = 190, kSlot1Bottom = 238, kRow = 1280 * 4;
    Vurne::SImage empty;
    ASSERT_TRUE(play("menu-empty-slot", open + overSave, frames, 2, empty));
    fs::create_directories(saveFolder());
    writeVersion1Slot(saveFolder() / "slot1.sav", 2, -1);
    const std::vector<uint8_t> oldSave = TestFiles::readBytes(saveFolder() / "slot1.sav");
    Vurne::SImage before;
    ASSERT_TRUE(play("menu-before-save", open + overSave, frames, 2, before));
    ASSERT_EQ(empty.rgba.size(), before.rgba.size());
    EXPECT_FALSE(std::equal(empty.rgba.begin() + kSlot1Top * kRow, empty.rgba.begin() + kSlot1Bottom * kRow,
                            before.rgba.begin() + kSlot1Top * kRow))
        << "the previous sample's save is not shown; see " << shot;

    if (::mount("tmpfs", saveFolder().c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "a full disk needs mounting, which needs root";
    const std::unique_ptr<const char, void (*)(const char*)> unmount(saveFolder().c_str(),
                                                                     [](const char* at) { ::umount(at); });
    writeVersion1Slot(saveFolder() / "slot1.sav", 2, -1);
    {
        std::ofstream filler(saveFolder() / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
    }
    Vurne::SImage failed;
    ASSERT_TRUE(
        play("menu-failed-save", open + click(menu + 700, kSaveSlot1[0], kSaveSlot1[1]), frames, 2, failed));
    EXPECT_EQ(TestFiles::readBytes(saveFolder() / "slot1.sav"), oldSave);

    // The line that tells of a failed save lies between the slots and the
    // buttons below them.
    constexpr int kStatusTop = 430, kStatusBottom = 500;
    ASSERT_EQ(failed.rgba.size(), before.rgba.size());
    EXPECT_TRUE(std::equal(before.rgba.begin(), before.rgba.begin() + kStatusTop * kRow, failed.rgba.begin()))
        << "the menu changed above the status line; see " << shot;
    EXPECT_TRUE(std::equal(before.rgba.begin() + kStatusBottom * kRow, before.rgba.end(),
                           failed.rgba.begin() + kStatusBottom * kRow))
        << "the menu changed below the status line; see " << shot;
    EXPECT_FALSE(failed.rgba == before.rgba) << "the menu does not tell that the save failed; see " << shot;
}

}  // namespace
