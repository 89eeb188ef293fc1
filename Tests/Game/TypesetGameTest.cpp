// Typeset text textures in the real executable, headless: SQApp.loadTextTexture
// sets a red line with ruby from its "text" setting under a "text://" name
// and a vertical caption with ruby and an outline from a text file packed in
// the script archive; two sprites show them. A missing file and an empty text
// make nothing, and a second texture under a taken name keeps the first.
// The last frame is compared with a golden image made with the installed
// IPA Gothic through the system's FreeType.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../Vurne/Source/Image/ImageCodec.h"
#include "GameRuns.h"
#include "Golden.h"
#include "TestFiles.h"
#include "TestPaths.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 128;
constexpr int kRedWidth = 160;
constexpr int kRedHeight = 56;

const char* const kScript = R"(
function put(name, value) { ::values += name + "=" + value + "\n" }
::values <- ""
local app = SQApp("typeset")
local red = {text = "#{あか}赤#Red", text_size = 32, ruby_size = 12, width = 160, height = 56,
             font_color = {r = 1.0, g = 0.0, b = 0.0}}
put("red", app.loadTextTexture("IPAGothic", red, "text://red"))
put("taken", app.loadTextTexture("IPAGothic", {text = "Blue", text_size = 32, width = 160, height = 56,
                                               font_color = {r = 0.0, g = 0.0, b = 1.0}}, "text://red"))
put("caption", app.loadTextTexture("IPAGothic", {text_size = 28, ruby_size = 12, typing_type = 2,
                                                 width = 256, height = 128, shadow_type = 15, shadow_offset = 2,
                                                 shadow_color = {r = 0.2, g = 0.4, b = 1.0}},
                                   "media/text/caption.txt"))
put("missing", app.loadTextTexture("IPAGothic", {text_size = 28}, "media/text/missing.txt"))
put("empty", app.loadTextTexture("IPAGothic", {text = "", text_size = 28}, "text://empty"))
local redSprite = SQSprite("red"); put("redSprite", redSprite.create("text://red", -1, 0, 0, 0))
local captionSprite = SQSprite("caption")
put("captionSprite", captionSprite.create("media/text/caption.txt", -1, 0, 0, 0))
put("emptySprite", SQSprite("empty").create("text://empty", -1, 0, 0, 0))
redSprite.getSize(); put("redSize", SQMATH_RET_1 + "," + SQMATH_RET_2)
local out = SQFile("out")
out.open(GetSavePathRoot() + "typeset-values.txt", 1, 0)
out.writeString(::values + "done=1\n", 0)
out = null
while (true) Suspend()
)";

using TestFiles::readText;

TEST(TypesetGame, TextTexturesFromASettingAndAnArchiveFile)
{
    fs::path folder;
    ASSERT_TRUE(GameRuns::makeGame("typeset-game",
                                   {kWidth,
                                    kHeight,
                                    "Typeset",
                                    "CODE_PAGE=\"UTF8\"\n",
                                    kScript,
                                    {{"script/media/text/caption.txt", "#{たて}縦#書き"}}},
                                   folder));

    const SChildRun game = GameRuns::runGameWithShot(folder, 5);
    EXPECT_EQ(game.status, 0);
    EXPECT_EQ(game.output.find("runtime error"), std::string::npos) << game.output;

    EXPECT_EQ(readText(folder / "save" / "typeset-values.txt"),
              "red=1\ntaken=1\ncaption=1\nmissing=0\nempty=0\nredSprite=0\ncaptionSprite=0\nemptySprite=-1\n"
              "redSize=160,56\ndone=1\n");

    const fs::path shot = GameRuns::shotPath(folder);
    Vurne::SImage image;
    ASSERT_TRUE(GameRuns::decodeShot(shot, image));
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    // The red line's corner of the screen holds red ink only (no blue from
    // the texture that lost the name, no green at all).
    int redInk = 0;
    int otherInk = 0;
    for (int y = 0; y < kRedHeight; ++y)
        for (int x = 0; x < kRedWidth; ++x) {
            const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * kWidth + x) * 4];
            redInk += p[0] > 200 ? 1 : 0;
            otherInk += p[1] != 0 || p[2] != 0 ? 1 : 0;
        }
    EXPECT_GT(redInk, 100);
    EXPECT_EQ(otherInk, 0);

    EXPECT_TRUE(Golden::matchesPicture(image, TestPaths::dataDir() / "text" / "typeset_game.png"));
    if (!HasFailure()) fs::remove_all(folder);
}

}  // namespace
