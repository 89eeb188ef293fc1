// The sample's tour pages that move, run headless with scripted input: the
// particle page's sparkle gathers at the mouse pointer, on the saved-state
// page Restore puts the scene back as it was at Save (the lantern
// mid-glide with its trail, the line as far as it had typed), the movie
// page keeps playing after its clip has ended once, and the physics page's
// falling petals never show through the caption bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <string>

#include "SampleRuns.h"
#include "Vurne/ImageCodec.h"

namespace fs = std::filesystem;
using SampleRuns::click;
using SampleRuns::framesUntil;
using SampleRuns::keyPress;

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kTourButton[] = {640, 448};
constexpr int kKeyRight = 0xCD;

// The title's Tour, then the right arrow until the tour shows page `page`
// (1 is the first); the page is entered by the time returned.
std::string tourToPage(int page, int& enteredMs)
{
    std::string events = click(1900, kTourButton[0], kTourButton[1]);
    int ms = 2600;
    for (int turn = 1; turn < page; ++turn, ms += 150) events += keyPress(ms, kKeyRight);
    enteredMs = ms;
    return events;
}

// The rows between the tour's caption bar and its buttons: the page's stage.
bool sameStage(const Vurne::SImage& a, const Vurne::SImage& b)
{
    constexpr std::size_t kTop = 56, kBottom = 560;
    constexpr std::size_t kRow = kScreenWidth * 4;
    if (a.rgba.size() < kBottom * kRow || b.rgba.size() < kBottom * kRow) return false;
    return std::equal(a.rgba.begin() + kTop * kRow, a.rgba.begin() + kBottom * kRow,
                      b.rgba.begin() + kTop * kRow);
}

class SampleTour : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SampleRuns::makeSampleFolder("sample-tour", folder)); }

    // The last frame of a run of `frames` frames; each run starts afresh
    // without saves.
    testing::AssertionResult frameAt(const std::string& name, const std::string& events, int frames,
                                     Vurne::SImage& image)
    {
        fs::remove_all(SampleRuns::saveFolder(folder));
        return SampleRuns::playSample(folder, name, events, frames, 1, image);
    }

    fs::path folder;
};

// The middle of the pixels that are brighter in `a` than in `b` by more
// than a little, in rows [top, bottom); false when there are none.
bool middleOfBrighter(const Vurne::SImage& a, const Vurne::SImage& b, int top, int bottom, double& x,
                      double& y)
{
    constexpr int kLittle = 60;  // summed over red, green and blue
    double sumX = 0, sumY = 0, count = 0;
    for (int row = top; row < bottom; ++row)
        for (int column = 0; column < kScreenWidth; ++column) {
            const std::size_t at = (static_cast<std::size_t>(row) * kScreenWidth + column) * 4;
            if (at + 3 > a.rgba.size() || at + 3 > b.rgba.size()) return false;
            const int brighter = (a.rgba[at] + a.rgba[at + 1] + a.rgba[at + 2]) -
                                 (b.rgba[at] + b.rgba[at + 1] + b.rgba[at + 2]);
            if (brighter <= kLittle) continue;
            sumX += column;
            sumY += row;
            count += 1;
        }
    if (count == 0) return false;
    x = sumX / count;
    y = sumY / count;
    return true;
}

// The sparkle follows the mouse: with the pointer at one place, and then at
// another far from it, the stars of each run gather around its pointer (the
// pixels where one run is brighter than the other are its stars). The
// particles' random seeds differ from run to run, and with them where the
// stars' middle falls, so each middle is held against both pointers, not an
// absolute distance: it lies several times nearer its own.
TEST_F(SampleTour, TheSparkleGathersAtThePointer)
{
    constexpr int kPointers[2][2] = {{900, 330}, {380, 430}};
    constexpr double kNearerBy = 4.0;
    int enteredMs = 0;
    const std::string toPage = tourToPage(5, enteredMs);
    Vurne::SImage shots[2];
    for (int k : {0, 1}) {
        const std::string events = toPage + std::to_string(enteredMs) + " mouse move " +
                                   std::to_string(kPointers[k][0]) + " " + std::to_string(kPointers[k][1]) +
                                   "\n";
        ASSERT_TRUE(frameAt("sparkle-" + std::to_string(k), events, framesUntil(enteredMs + 2000), shots[k]));
    }
    for (int k : {0, 1}) {
        SCOPED_TRACE("pointer at " + std::to_string(kPointers[k][0]) + ", " +
                     std::to_string(kPointers[k][1]));
        double x = 0, y = 0;
        ASSERT_TRUE(middleOfBrighter(shots[k], shots[1 - k], 56, 660, x, y)) << "no sparkle; see " << folder;
        const double toOwn = std::hypot(x - kPointers[k][0], y - kPointers[k][1]);
        const double toOther = std::hypot(x - kPointers[1 - k][0], y - kPointers[1 - k][1]);
        EXPECT_LT(toOwn * kNearerBy, toOther)
            << "the stars gather at " << x << ", " << y << "; see " << folder;
    }
}

// Save in the middle of the lantern's glide, Restore a second and a half
// later: the frame after Restore shows the stage exactly as the frame of
// Save did, and not as it was the frame before.
TEST_F(SampleTour, RestoreOnTheSavedStatePageBringsBackTheSceneOfSave)
{
    constexpr int kSaveButton[] = {530, 594};
    constexpr int kRestoreButton[] = {750, 594};
    int enteredMs = 0;
    std::string events = tourToPage(9, enteredMs);
    const int saveMs = enteredMs + 1400, restoreMs = saveMs + 1500;
    events += click(saveMs, kSaveButton[0], kSaveButton[1]);
    events += click(restoreMs, kRestoreButton[0], kRestoreButton[1]);
    // A run of n frames ends with the picture drawn after the script step
    // that reads a press at t ms when n is framesUntil(t) + 2 (the press
    // starts 30 ms into the click).
    const int saveFrame = framesUntil(saveMs + 30) + 2, restoreFrame = framesUntil(restoreMs + 30) + 2;

    Vurne::SImage saved, beforeRestore, restored;
    ASSERT_TRUE(frameAt("state-saved", events, saveFrame, saved));
    ASSERT_TRUE(frameAt("state-before-restore", events, restoreFrame - 1, beforeRestore));
    ASSERT_TRUE(frameAt("state-restored", events, restoreFrame, restored));
    EXPECT_TRUE(fs::exists(SampleRuns::saveFolder(folder) / "tour-state.sav"));
    EXPECT_TRUE(sameStage(restored, saved))
        << "the restored scene differs from the saved one; see " << folder;
    EXPECT_FALSE(sameStage(beforeRestore, saved)) << "the scene did not move between Save and Restore";
}

// The opening clip lasts 1.5 s (15 frames at 10 a second). Played over and
// over, the page shows 2.1 s after it was entered what it showed at 0.6 s,
// and the picture still changes later in that second pass, where a single
// play would have stopped on the clip's last frame.
TEST_F(SampleTour, TheMoviePageStartsTheClipOverAtItsEnd)
{
    int enteredMs = 0;
    const std::string events = tourToPage(7, enteredMs);
    const int entered = framesUntil(enteredMs);
    Vurne::SImage firstPass, secondPass, laterInSecondPass;
    ASSERT_TRUE(frameAt("movie-first-pass", events, entered + framesUntil(600), firstPass));
    ASSERT_TRUE(frameAt("movie-second-pass", events, entered + framesUntil(2100), secondPass));
    ASSERT_TRUE(frameAt("movie-later", events, entered + framesUntil(2700), laterInSecondPass));
    EXPECT_TRUE(secondPass.rgba == firstPass.rgba)
        << "the second pass differs from the first; see " << folder;
    EXPECT_FALSE(laterInSecondPass.rgba == secondPass.rgba) << "the movie stands still after one pass";
}

// The petals of the physics page start above the screen and fall past the
// caption bar, which is not quite opaque: none shows through it. Between
// frames of the page the bar's rows are the same, with the petals falling
// from the top of the screen (the page's fade-in from the page before is
// over by the first of them).
TEST_F(SampleTour, NoPetalShowsThroughTheCaptionBar)
{
    constexpr std::size_t kBarRows = 56;
    constexpr std::size_t kRow = kScreenWidth * 4;
    int enteredMs = 0;
    const std::string events = tourToPage(8, enteredMs);
    Vurne::SImage first;
    ASSERT_TRUE(frameAt("petals-500", events, framesUntil(enteredMs + 500), first));
    ASSERT_GE(first.rgba.size(), kBarRows * kRow);
    for (int ms : {800, 1100, 1400, 1700, 2000}) {
        SCOPED_TRACE(std::to_string(ms) + " ms after the page came");
        Vurne::SImage later;
        ASSERT_TRUE(frameAt("petals-" + std::to_string(ms), events, framesUntil(enteredMs + ms), later));
        ASSERT_GE(later.rgba.size(), kBarRows * kRow);
        EXPECT_TRUE(std::equal(first.rgba.begin(), first.rgba.begin() + kBarRows * kRow, later.rgba.begin()))
            << "the caption bar changed; see " << folder;
    }
}

}  // namespace
