// The bundled sample as built, run headless by the real executable with
// scripted input (VURNE_INPUT): its title, the story's first line and the
// tour's first page match their reference pictures to the bit with one
// render thread and with several; F2 shows and hides the debug text; Enter,
// Space and the pad's A button go on with the story as a click does; the
// title's buttons are taken, the question is answered and the save menu
// opened, used and closed from the keyboard or the pad; each answer of the
// story's question leads to its own lines, and a line saved in a slot comes
// back, the same to the bit and in the language it was saved in, when the
// game is started again and the slot loaded; the language chosen is kept
// across a restart, in the sample's folder of the user's data folder; a
// slot's summary joins the lines of an English text with a space; a save
// that the disk refuses is told by the menu, whose slot keeps its old line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CSmallDisk.h"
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

    fs::path saveFolder() const { return SampleRuns::saveFolder(folder); }

    fs::path folder;
    fs::path shot;
};

// Each way of a parameterized test runs as a test case of its own, so that
// the test binary's shards share the long runs out.
std::string caseName(const char* name)
{
    std::string out = name;
    std::replace(out.begin(), out.end(), '-', '_');
    return out;
}

struct SPictureCase {
    const char* name;
    std::string events;
    int frames;
};

class SampleGamePicture : public SampleGame, public testing::WithParamInterface<SPictureCase> {};

TEST_P(SampleGamePicture, MatchesItsPictureWithOneOrSeveralRenderThreads)
{
    const SPictureCase& c = GetParam();
    for (int threads : {1, 4}) {
        SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(threads) + " render threads");
        fs::remove_all(saveFolder());
        Vurne::SImage image;
        ASSERT_TRUE(play(c.name, c.events, c.frames, threads, image));
        EXPECT_TRUE(
            Golden::matchesPicture(image, TestPaths::dataDir() / "sample" / (std::string(c.name) + ".png")));
    }
}

// The title, the story's first line and the tour's first page.
INSTANTIATE_TEST_SUITE_P(
    TitleFirstLineAndTourPage, SampleGamePicture,
    testing::Values(SPictureCase{"title", "", 150},
                    SPictureCase{"story-first-line", click(1900, kMenuX, kStartY),
                                 framesUntil(kFirstLineShownMs + 600)},
                    SPictureCase{"tour-text", click(1900, kMenuX, kTourY) + "2500 mouse move 700 300\n",
                                 framesUntil(3400)}),
    [](const testing::TestParamInfo<SPictureCase>& info) { return caseName(info.param.name); });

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

// The question answered and the line that follows saved from the keyboard
// or the pad alone: Enter (A) through the first lines; at the question a
// first step down shows the highlight on the first answer, a second one
// moves it to the second, and Enter (A) takes it; Escape (Start) opens the
// save menu, whose first step shows the highlight on slot 1's Save, taken
// by Enter (A); Escape (B) closes it again. The slot then holds the
// answer's line, and the story shows as it does without the menu.
struct SQuestionWay {
    const char* name;
    int answer;
    const char* device;
    int accept, down, open, close;
    bool stick;  // a step down is the left stick leaning down, not `down`
};

class SampleGameQuestion : public SampleGame, public testing::WithParamInterface<SQuestionWay> {};

TEST_P(SampleGameQuestion, TheQuestionAndTheSaveMenuAnswerTheKeyboardAndThePad)
{
    const int32_t answerLine[] = {6, 8};
    const SQuestionWay& w = GetParam();
    const auto push = [&](int ms, int code) { return press(ms, w.device, std::to_string(code)); };
    const auto down = [&](int ms) {
        if (!w.stick) return push(ms, w.down);
        return std::to_string(ms) + " pad thumb 0 0 0 -1\n" + std::to_string(ms + 80) +
               " pad thumb 0 0 0 0\n";
    };
    std::string story = click(1900, kMenuX, kStartY) + "2000 mouse move 640 300\n";
    int ms = kFirstLineShownMs;
    for (int line = 0; line < 5; ++line, ms += kLineMs) story += push(ms, w.accept);
    for (int step = 0; step <= w.answer; ++step, ms += 300) story += down(ms);
    story += push(ms, w.accept);
    const int menuMs = ms + 1200;
    const std::string menu = push(menuMs, w.open) + down(menuMs + 700) + push(menuMs + 1000, w.accept) +
                             push(menuMs + 1700, w.close);
    const int frames = framesUntil(menuMs + 2600);

    fs::remove_all(saveFolder());
    Vurne::SImage withMenu, without;
    ASSERT_TRUE(play(std::string(w.name) + "-menu", story + menu, frames, 2, withMenu));
    ASSERT_TRUE(fs::exists(saveFolder() / "slot1.sav")) << "nothing was saved; see " << shot;
    const SSlot slot = readSlot(saveFolder() / "slot1.sav");
    EXPECT_EQ(slot.line, answerLine[w.answer]);
    EXPECT_EQ(slot.answer, w.answer);
    fs::remove_all(saveFolder());
    ASSERT_TRUE(play(w.name, story, frames, 2, without));
    EXPECT_TRUE(withMenu.rgba == without.rgba) << "the menu did not close; see " << shot;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SampleGameQuestion,
    testing::Values(SQuestionWay{"keys-first-answer", 0, "key", 0x1C, 0xD0, 0x01, 0x01, false},
                    SQuestionWay{"keys-second-answer", 1, "key", 0x1C, 0xD0, 0x01, 0x01, false},
                    SQuestionWay{"pad-second-answer", 1, "pad", 0x1000, 0x2, 0x10, 0x2000, true}),
    [](const testing::TestParamInfo<SQuestionWay>& info) { return caseName(info.param.name); });

TEST_F(SampleGame, EachAnswerLeadsToItsOwnLineWhichASaveBringsBackAfterARestart)
{
    // Through the first lines to the question, an answer, and its first
    // line saved in slot 1 from the right-click menu, which then closes.
    const int32_t answerLine[] = {6, 8};
    Vurne::SImage saved[2];
    for (int answer : {0, 1}) {
        SCOPED_TRACE("answer " + std::to_string(answer));
        fs::remove_all(saveFolder());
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
// English after Continue, though the game starts in Japanese (the language
// kept across runs is taken away first).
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

    ASSERT_TRUE(fs::remove(saveFolder() / "language.txt"));
    Vurne::SImage loaded;
    ASSERT_TRUE(play("continue-english",
                     click(1900, kMenuX, kContinueY) + click(2700, kLoadSlot1[0], kLoadSlot1[1]) +
                         "2800 mouse move 640 300\n",
                     framesUntil(5500), 2, loaded));
    EXPECT_TRUE(loaded.rgba == saved.rgba) << "the line came back in another language; see " << shot;
}

// The language chosen in the menu outlives the game: started again, the
// menu that Continue opens is in English at once, as it is when the
// language is switched in it. Without the kept choice it opens in Japanese.
TEST_F(SampleGame, TheLanguageChosenIsKeptAcrossARestart)
{
    const int menu = kFirstLineShownMs;
    const std::string choose = click(1900, kMenuX, kStartY) + click(menu, kMenuX, 300, "right") +
                               click(menu + 700, kLanguage[0], kLanguage[1]) +
                               click(menu + 1400, kSaveSlot1[0], kSaveSlot1[1]);
    Vurne::SImage chosen;
    ASSERT_TRUE(play("choose-english", choose, framesUntil(menu + 2000), 2, chosen));
    EXPECT_EQ(TestFiles::readText(saveFolder() / "language.txt"), "en\n");
    EXPECT_FALSE(fs::exists(folder / "dev")) << "the sample keeps saves in its working folder";

    const std::string awayFromButtons = "3600 mouse move 640 80\n";
    const std::string cont = click(1900, kMenuX, kContinueY) + awayFromButtons;
    const int frames = framesUntil(4400);
    Vurne::SImage kept;
    ASSERT_TRUE(play("continue-kept-english", cont, frames, 2, kept));
    EXPECT_EQ(TestFiles::readText(saveFolder() / "language.txt"), "en\n");

    // The same menu switched to English by hand, and not switched.
    fs::remove(saveFolder() / "language.txt");
    Vurne::SImage japanese, switched;
    ASSERT_TRUE(play("continue-japanese", cont, frames, 2, japanese));
    ASSERT_TRUE(
        play("continue-switched",
             click(1900, kMenuX, kContinueY) + click(2900, kLanguage[0], kLanguage[1]) + awayFromButtons,
             frames, 2, switched));
    EXPECT_TRUE(kept.rgba == switched.rgba) << "the menu did not open in English; see " << folder;
    EXPECT_FALSE(kept.rgba == japanese.rgba) << "the kept choice changes nothing; see " << folder;
}

// A slot's summary is its line without markup, on one line: a line break
// reads as a space between English sentences and as nothing between
// Japanese ones. The sample's menu script, run by a game of its own.
TEST(SampleSaveMenu, ASummaryReadsALineBreakAsASpaceInEnglishAndAsNothingInJapanese)
{
    const std::string menuScript = TestFiles::readText(TestPaths::sourceDir() / "Sample" / "script" /
                                                       "media" / "script" / "savemenu.nut");
    ASSERT_FALSE(menuScript.empty());
    const std::string script = R"(
Import("media/script/savemenu.nut");
local out = SQFile("out");
if (out.open(GetSavePathRoot() + "summaries.txt", 1, 0) == 0) {
    out.writeString(plainLineText("#{ゆき}雪#が#{ふ}降#りはじめた。\n<CENTER>#{えき}駅#で</CENTER>", "") + "|", 0);
    out.writeString(plainLineText("Snow began to fall that evening.\nI was waiting.", " ") + "|", 0);
}
out = null;
while (true) Suspend();
)";
    fs::path folder;
    ASSERT_TRUE(GameRuns::makeGame("sample-summary",
                                   {64,
                                    48,
                                    "Summaries",
                                    "CODE_PAGE=\"UTF8\"\n",
                                    script,
                                    {{"script/media/script/savemenu.nut", menuScript}}},
                                   folder));
    const SChildRun game = GameRuns::runGame(folder, 3);
    ASSERT_EQ(game.status, 0) << game.output;
    std::string summaries;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename() == "summaries.txt") summaries = TestFiles::readText(entry.path());
    EXPECT_EQ(summaries, "雪が降りはじめた。駅で|Snow began to fall that evening. I was waiting.|");
    if (!HasFailure()) fs::remove_all(folder);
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

    const CSmallDisk fullDisk(saveFolder(), 64 * 1024);
    if (!fullDisk.mounted()) GTEST_SKIP() << "a full disk needs mounting, which needs root";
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

// The title's keys and the pad's buttons.
constexpr const char* kDown = "0xD0";
constexpr const char* kUp = "0xC8";
constexpr const char* kEnter = "0x1C";
constexpr const char* kSpace = "0x39";
constexpr const char* kF2 = "0x3C";
constexpr const char* kPadDown = "0x2";
constexpr const char* kPadA = "0x1000";

std::string key(int ms, const char* code)
{
    return press(ms, "key", code);
}

std::string pad(int ms, const char* mask)
{
    return press(ms, "pad", mask);
}

std::string stickDown(int ms)
{
    return std::to_string(ms) + " pad thumb 0 0 0 -1\n" + std::to_string(ms + 80) + " pad thumb 0 0 0 0\n";
}

struct STitleWay {
    const char* name;
    bool saved;  // slot 1 holds a save: the title offers Continue
    std::string presses, clicks;
    int frames;
};

// The title from the keyboard or the pad alone, each way against the same
// button taken by a click: the first press shows the highlight (Down, the
// cross or the stick on the first button, Up on the last), later ones move
// it, and Enter, Space or the pad's A takes it. Start shows the story,
// Continue the menu of the saves, Tour the tour's first page.
class SampleGameTitle : public SampleGame, public testing::WithParamInterface<STitleWay> {};

TEST_P(SampleGameTitle, TheTitleAnswersTheKeyboardAndThePad)
{
    const STitleWay& w = GetParam();
    fs::remove_all(saveFolder());
    if (w.saved) {
        fs::create_directories(saveFolder());
        writeVersion1Slot(saveFolder() / "slot1.sav", 2, -1);
    }
    Vurne::SImage pressed, clicked;
    ASSERT_TRUE(play(std::string(w.name) + "-clicked", w.clicks, w.frames, 2, clicked));
    ASSERT_TRUE(play(w.name, w.presses, w.frames, 2, pressed));
    EXPECT_TRUE(pressed.rgba == clicked.rgba) << "the presses did not take the button; see " << shot;
}

// The menu answers from 1.33 s on; the mouse comes in once the title is gone.
const std::string kLater = "2500 mouse move 700 300\n";

INSTANTIATE_TEST_SUITE_P(
    Ways, SampleGameTitle,
    testing::Values(
        STitleWay{"start-keys", false, key(1400, kDown) + key(1900, kEnter) + kLater,
                  click(1900, kMenuX, kStartY) + kLater, framesUntil(kFirstLineShownMs + 600)},
        STitleWay{"start-pad", false, pad(1400, kPadDown) + pad(1900, kPadA) + kLater,
                  click(1900, kMenuX, kStartY) + kLater, framesUntil(kFirstLineShownMs + 600)},
        STitleWay{"continue-keys", true, key(1400, kDown) + key(1600, kDown) + key(1900, kEnter) + kLater,
                  click(1900, kMenuX, kContinueY) + kLater, framesUntil(3400)},
        STitleWay{"tour-keys", false, key(1400, kUp) + key(1600, kUp) + key(1900, kSpace) + kLater,
                  click(1900, kMenuX, kTourY) + kLater, framesUntil(3400)},
        STitleWay{"tour-stick", false, stickDown(1400) + stickDown(1600) + pad(1900, kPadA) + kLater,
                  click(1900, kMenuX, kTourY) + kLater, framesUntil(3400)}),
    [](const testing::TestParamInfo<STitleWay>& info) { return caseName(info.param.name); });

// Quit: three steps down reach it (Start, Tour, Quit) once the title has
// come in whole. The game ends on the title as it was before Enter, before
// an F2 pressed later could show the debug text.
TEST_F(SampleGame, EnterOnTheTitlesQuitEndsTheGame)
{
    fs::remove_all(saveFolder());
    const std::string toQuit = key(2000, kDown) + key(2200, kDown) + key(2400, kDown);
    Vurne::SImage onQuit, quit;
    ASSERT_TRUE(play("on-quit", toQuit, framesUntil(2700), 2, onQuit));
    ASSERT_TRUE(play("quit-keys", toQuit + key(2700, kEnter) + key(3200, kF2), framesUntil(3800), 2, quit));
    EXPECT_TRUE(quit.rgba == onQuit.rgba) << "Enter on Quit did not end the game; see " << shot;
}

}  // namespace
