// A particle system saved by one run of the game and restored by the next:
// the second run reads the record the first one wrote, finds its system
// running, and draws the same picture the first run drew when it saved.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GameRuns.h"
#include "Vurne/ImageCodec.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Both runs make the same falling dots; the first saves them after 20
// frames, the second restores them at once. Then both hold them still
// (time scale 0) and note the record's size and whether the system runs.
// The dots start at random places in the box but all move at one speed:
// with random speeds, some runs carried every dot out of the picture.
const char* const kScript = R"(
local p = SQParticle("snow")
p.createFromTable({ is_use_particle = 1, particle_name = "snow", texture_count = 1, texture_use_count = 1,
                    texture_filename_list = ["media/cg/dot.png"],
                    sprite = { size = { start = { x = 1.0, y = 1.0 } },
                               color = { start = { r = 255, g = 255, b = 255, a = 255 } } },
                    occur = { particle_num = { num = 12 }, use_delay = 1, delay = { time = 40 } },
                    location = { use_bounding_box = 1,
                                 box = { size = { left = -30.0, right = 30.0, top = 24.0, bottom = 20.0 } } },
                    move = { velocity = { x = { value = 0.3, use_random = 0, random_range = 0.4 },
                                          y = { value = -0.5, use_random = 0, random_range = -0.6 } } } }, 0)
p.begin()
local file = SQFile("state")
local path = GetSavePathRoot() + "particles.sav"
local result = 0
if (file.open(path, 0, 0) == 0) {
  result = p.deserialize("state")
} else {
  for (local i = 0; i < 20; i++) Suspend()
  file.open(path, 1, 0)
  result = p.serialize("state")
}
local size = file.getFilePosition()
file = null
p.setTimeScale(0.0)
local note = SQFile("note")
note.open(GetSavePathRoot() + "note-" + (result ? "ok" : "failed") + "-" + size + "-" + p.isActivle(), 1, 0)
note = null
while (true) Suspend()
)";

// The names of the notes the runs left in the save folder.
std::vector<std::string> notes(const fs::path& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("note-", 0) == 0) found.push_back(name);
    }
    return found;
}

Vurne::SImage decoded(const fs::path& path)
{
    Vurne::SImage image;
    EXPECT_TRUE(GameRuns::decodeShot(path, image));
    return image;
}

}  // namespace

TEST(ParticleStateGame, ASecondRunRestoresTheSystemTheFirstSaved)
{
    const std::string dot = GameRuns::pngFile(std::vector<uint8_t>(4 * 4 * 4, 0xFF), 4, 4);
    ASSERT_FALSE(dot.empty());
    fs::path folder;
    ASSERT_TRUE(GameRuns::makeGame(
        "particle-state-game", {64, 48, "Particles", "", kScript, {{"cg/media/cg/dot.png", dot}}}, folder));

    const fs::path shots[2] = {folder / "saved.png", folder / "restored.png"};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const SChildRun game = GameRuns::runGame(folder, 30, {"VURNE_SCREENSHOT=" + shots[run].string()});
        EXPECT_EQ(game.status, 0);
        EXPECT_EQ(game.output.find("[error]"), std::string::npos) << game.output;
    }
    // One record of the SQParticle frame around the system's (92 bytes, 12
    // objects of 1,460, no children), written and then read whole, and a
    // running system after each.
    const std::string note = "note-ok-" + std::to_string(8 + 92 + 12 * 1460 + 8) + "-1";
    std::vector<std::string> found = notes(folder);
    EXPECT_EQ(found, std::vector<std::string>{note});

    const Vurne::SImage saved = decoded(shots[0]);
    const Vurne::SImage restored = decoded(shots[1]);
    ASSERT_EQ(saved.width, kWidth);
    ASSERT_EQ(saved.height, kHeight);
    EXPECT_EQ(restored.rgba, saved.rgba) << "the restored picture differs";
    bool drawn = false;
    for (size_t i = 0; i + 3 < saved.rgba.size(); i += 4) drawn = drawn || saved.rgba[i] > 0x40;
    EXPECT_TRUE(drawn) << "no particle on the picture";
    if (!HasFailure()) fs::remove_all(folder);
}
