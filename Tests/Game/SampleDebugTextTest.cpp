// The sample's debug text (F2) on a tour page, run headless by the real
// executable: it shows, and leaves the caption bar at the top and the
// button bar at the bottom as they are without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

#include "GameRuns.h"
#include "TestPaths.h"
#include "Vurne/ImageCodec.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1280;
constexpr int kCaptionBarEnd = 56;    // rows [0, 56): the caption and the page count
constexpr int kButtonBarBegin = 660;  // rows [660, 720): the page's buttons

// Whether rows [begin, end) of two pictures of the sample's screen are equal.
bool sameRows(const Vurne::SImage& a, const Vurne::SImage& b, int begin, int end)
{
    const std::size_t from = static_cast<std::size_t>(begin) * kWidth * 4;
    const std::size_t to = static_cast<std::size_t>(end) * kWidth * 4;
    if (a.rgba.size() < to || b.rgba.size() < to) return false;
    return std::equal(a.rgba.begin() + from, a.rgba.begin() + to, b.rgba.begin() + from);
}

TEST(SampleDebugText, ShowsOnATourPageWithoutCoveringItsCaptionOrButtons)
{
    const fs::path folder = TestPaths::makeTempDir("sample-debug-text");
    const fs::path built = TestPaths::binaryDir() / "Sample" / "game";
    for (const char* archive : {"system.npk", "script.npk", "cg.npk", "font.npk", "sound.npk", "voice.npk"}) {
        ASSERT_TRUE(fs::exists(built / archive)) << archive << " (build the sample_*_archive targets)";
        fs::copy_file(built / archive, folder / archive);
    }
    // Tour from the title, the mouse off the buttons, then F2: the run of
    // the reference picture tour-text.png with the debug text shown. The
    // frames run at 60 a second, so the picture is taken at 3.4 s.
    const fs::path input = folder / "input.txt";
    std::ofstream(input) << "1900 mouse move 640 448\n1930 mouse down left\n1980 mouse up left\n"
                            "2500 mouse move 700 300\n2600 key down 0x3C\n2650 key up 0x3C\n";
    const fs::path shot = folder / "shot.png";
    const SChildRun run = GameRuns::runGame(
        folder, 3400 * 60 / 1000, {"VURNE_INPUT=" + input.string(), "VURNE_SCREENSHOT=" + shot.string()});
    ASSERT_EQ(run.status, 0) << run.output;

    Vurne::SImage withText, without;
    ASSERT_TRUE(GameRuns::decodeShot(shot, withText));
    ASSERT_TRUE(GameRuns::decodeShot(TestPaths::dataDir() / "sample" / "tour-text.png", without));
    EXPECT_FALSE(withText.rgba == without.rgba) << "F2 shows no debug text; see " << shot;
    EXPECT_TRUE(sameRows(withText, without, 0, kCaptionBarEnd))
        << "the debug text covers the caption; see " << shot;
    EXPECT_TRUE(sameRows(withText, without, kButtonBarBegin, 720))
        << "the debug text covers the buttons; see " << shot;
    if (!HasFailure()) fs::remove_all(folder);
}

}  // namespace
