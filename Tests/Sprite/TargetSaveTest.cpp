// Saved states of the mask, render-target, displacement-map and
// shade-mask script objects: each written in one run and read back in
// another through SQFile, a frozen target with its pixels, and damaged
// blocks that fail cleanly at the block's end.
#include <gtest/gtest.h>

#include <filesystem>

#include "App/CTask.h"
#include "ScriptSpriteFixture.h"
#include "Sprite/CSpriteRenderTarget.h"
#include "Sprite/SQSpriteRenderTarget.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "Vurne/ITexture.h"

using Vaskel::Squirrel::SQSpriteRenderTarget;

namespace {

class TargetSaveTest : public ScriptSpriteFixture {
protected:
    // Writes the state of the object x into a new file through an SQFile:
    // "1" or "0". The displacement map and the shade mask offer scripts no
    // serialize: their state is written by the engine's call.
    std::string save(const std::string& path)
    {
        if (run("out <- SQFile(\"out\"); out.open(\"" + path + "\", 1, 0);") != "") return "no file";
        const int written = object<Vaskel::Squirrel::SQRenderingObject>("x")->serialize("out");
        run("out = null;");
        return std::to_string(written);
    }
    // Reads it back: the result and the stream's position after the read.
    std::string load(const std::string& path)
    {
        if (run("in_ <- SQFile(\"in\"); in_.open(\"" + path + "\", 0, 0);") != "") return "no file";
        const int read = object<Vaskel::Squirrel::SQRenderingObject>("x")->deserialize("in");
        const std::string position = eval("", "in_.getFilePosition()");
        run("in_ = null;");
        return std::to_string(read) + "," + position;
    }
    static std::string endOf(const std::vector<uint8_t>& bytes)
    {
        return std::to_string(TestFiles::wordAt(bytes, 4));
    }
    SQSpriteRenderTarget* target() { return object<SQSpriteRenderTarget>("x"); }
};

struct SClassCase {
    const char* name;
    const char* make;  // makes the object "x"
    const char* saved;
};

TEST_F(TargetSaveTest, EachClassRoundTripsAcrossTwoRuns)
{
    const SClassCase cases[] = {
        {"Mask", "x <- SQSpriteMask(\"x\"); x.createColor(8, 8, 1.0, 1.0, 1.0);", "1"},
        {"MaskWithoutMask", "x <- SQSpriteMask(\"x\");", "0"},
        {"RenderTarget", "x <- SQSpriteRenderTarget(\"x\"); x.create(16, 8, 0);", "1"},
        {"ScreenTarget", "x <- SQSpriteRenderTarget(\"x\");", "1"},
        {"DisplacementMap", "x <- SQDisplacementMap(\"x\"); x.create(16.0, 8.0);", "1"},
        {"ShadeMask", "x <- SQShadeMask(\"x\"); x.create();", "1"},
    };
    const std::filesystem::path folder = TestPaths::makeTempDir("target-save");
    for (const SClassCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / (std::string(c.name) + ".sav")).string();
        ASSERT_EQ(run(c.make), "");
        EXPECT_EQ(save(path), c.saved);
        const std::vector<uint8_t> bytes = TestFiles::readBytes(path);
        ASSERT_GE(bytes.size(), 12u);
        EXPECT_EQ(TestFiles::wordAt(bytes, 4), bytes.size());  // the block is closed in every case
        TearDown();
        SetUp();
        ASSERT_EQ(run(c.make), "");
        EXPECT_EQ(load(path), std::string(c.saved) + "," + endOf(bytes));
    }
}

// Stopped, the target saves its picture and a new run takes it back; the
// restored switch is off, but paused stays as it was: the target goes on
// being drawn until it is stopped.
TEST_F(TargetSaveTest, FrozenTargetKeepsItsPixelsAcrossRuns)
{
    const std::filesystem::path folder = TestPaths::makeTempDir("target-pixels");
    const std::string frozen = (folder / "frozen.sav").string();
    const std::string live = (folder / "live.sav").string();
    ASSERT_EQ(run("x <- SQSpriteRenderTarget(\"x\"); x.create(16, 8, 0);"
                  "s <- SQSprite(\"s\"); s.createColor(16, 8, 0.0, 1.0, 0.0); s.setSurface(\"x\");"),
              "");
    frame();
    ASSERT_EQ(run("x.stop();"), "");
    EXPECT_EQ(save(frozen), "1");
    ASSERT_EQ(run("x.play();"), "");
    EXPECT_EQ(save(live), "1");

    Vurne::ITexture* texture = target()->getSprite()->getTexture();
    const uint32_t pixelBytes = static_cast<uint32_t>(texture->GetSize()[1] * texture->GetPitch());
    const std::vector<uint8_t> frozenBytes = TestFiles::readBytes(frozen);
    const std::vector<uint8_t> liveBytes = TestFiles::readBytes(live);
    EXPECT_EQ(TestFiles::wordAt(frozenBytes, frozenBytes.size() - pixelBytes - 4), pixelBytes);
    EXPECT_EQ(TestFiles::wordAt(liveBytes, liveBytes.size() - 4), 0u);
    const std::vector<uint32_t> saved = pixels(texture);
    ASSERT_EQ(saved[0], 0xFF00FF00u);

    TearDown();
    SetUp();
    ASSERT_EQ(run("x <- SQSpriteRenderTarget(\"x\"); x.create(16, 8, 0);"), "");
    EXPECT_EQ(load(frozen), "1," + endOf(frozenBytes));
    EXPECT_EQ(pixels(target()->getSprite()->getTexture()), saved);
    EXPECT_EQ(eval("", "x.isCaptureEnabled()"), "0");
    EXPECT_EQ(target()->getSprite()->paused, 0);

    // A target of another size skips the pixels and still succeeds.
    ASSERT_EQ(run("x.create(8, 8, 0);"), "");
    EXPECT_EQ(load(frozen), "1," + endOf(frozenBytes));
    EXPECT_EQ(pixels(target()->getSprite()->getTexture())[0], 0u);
}

using TestFiles::putWord;

// Damage to a frozen target's block; offsets of the fields of the block
// that starts after the 4-byte base block; e is where the target's own
// record ends.
struct SDamage {
    const char* name;
    void (*apply)(std::vector<uint8_t>& bytes, uint32_t e);
    int expected;
};

const SDamage kDamages[] = {
    {"FirstCheckWord", [](std::vector<uint8_t>& b, uint32_t) { b[8] ^= 1; }, 0},
    {"CaptureCheckWord", [](std::vector<uint8_t>& b, uint32_t e) { b[e] ^= 1; }, 0},
    {"PixelCheckWord", [](std::vector<uint8_t>& b, uint32_t e) { b[e + 8] ^= 1; }, 0},
    {"PixelCountPastTheEnd",
     [](std::vector<uint8_t>& b, uint32_t e) { putWord(b, e + 12, TestFiles::wordAt(b, e + 12) + 4); }, 0},
    {"PixelCountOfAnotherSize",
     [](std::vector<uint8_t>& b, uint32_t e) { putWord(b, e + 12, TestFiles::wordAt(b, e + 12) - 4); }, 1},
    {"CutInThePixels", [](std::vector<uint8_t>& b, uint32_t e) { b.resize(e + 16 + 100); }, 0},
    {"CutInTheCaptureWord", [](std::vector<uint8_t>& b, uint32_t e) { b.resize(e + 6); }, 0},
    {"EndBeforeTheStart", [](std::vector<uint8_t>& b, uint32_t) { putWord(b, 4, 2); }, 0},
};

TEST_F(TargetSaveTest, DamagedTargetBlocksFailCleanly)
{
    const std::filesystem::path folder = TestPaths::makeTempDir("target-damage");
    const std::string good = (folder / "good.sav").string();
    ASSERT_EQ(run("x <- SQSpriteRenderTarget(\"x\"); x.create(16, 8, 0); x.stop();"), "");
    Vurne::ITexture* texture = target()->getSprite()->getTexture();
    const uint32_t grey = 0xFF808080u;
    device().ClearTexture(texture, &grey);
    ASSERT_EQ(save(good), "1");
    const std::vector<uint8_t> saved = TestFiles::readBytes(good);
    const uint32_t recordEnd = TestFiles::wordAt(saved, 12);
    ASSERT_EQ(TestFiles::wordAt(saved, recordEnd + 12), uint32_t(16 * 8 * 4));

    for (const SDamage& damage : kDamages) {
        SCOPED_TRACE(damage.name);
        std::vector<uint8_t> bytes = saved;
        damage.apply(bytes, recordEnd);
        const std::string path = (folder / (std::string(damage.name) + ".sav")).string();
        TestFiles::writeBytes(path, bytes);
        const uint32_t black = 0xFF000000u;
        device().ClearTexture(texture, &black);
        // The stream ends at the block's end, even past a cut file's end,
        // except for an end word that lies before the block.
        const bool endIsValid = TestFiles::wordAt(bytes, 4) > 4;
        EXPECT_EQ(load(path), std::to_string(damage.expected) + "," + (endIsValid ? endOf(bytes) : "8"));
        // Nothing of a damaged or foreign-sized picture reaches the texture.
        EXPECT_EQ(pixels(texture)[0], black);
    }
}

TEST_F(TargetSaveTest, DamagedMaskBlockFailsCleanly)
{
    const std::filesystem::path folder = TestPaths::makeTempDir("mask-damage");
    const std::string good = (folder / "good.sav").string();
    ASSERT_EQ(run("x <- SQSpriteMask(\"x\"); x.createColor(8, 8, 1.0, 1.0, 1.0);"), "");
    ASSERT_EQ(save(good), "1");
    const std::vector<uint8_t> saved = TestFiles::readBytes(good);
    struct SCut {
        const char* name;
        size_t at;
    } cuts[] = {{"CheckWord", 8}, {"InTheRecord", saved.size() - 2}};
    for (const SCut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        std::vector<uint8_t> bytes = saved;
        if (cut.at == 8)
            bytes[8] ^= 1;
        else
            bytes.resize(cut.at);
        const std::string path = (folder / (std::string(cut.name) + ".sav")).string();
        TestFiles::writeBytes(path, bytes);
        EXPECT_EQ(load(path), "0," + endOf(saved));
    }
}

}  // namespace
