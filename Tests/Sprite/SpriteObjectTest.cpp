// The sprite as an object: defaults, draw objects and the surface watcher,
// attachments, image saving and the saved state.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "../../Vurne/Source/Image/ImageCodec.h"
#include "App/CFile.h"
#include "App/SStateRecord.h"
#include "App/StateValues.h"
#include "Sprite/CTextureWacher.h"
#include "SpriteFixture.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "Tween/CEffectShake.h"
#include "Vurne/ICamera.h"

using Vaskel::CFile;
using Vaskel::CSprite;
using Vurne::Vector3D;

namespace {

class SpriteObjectTest : public SpriteFixture {};

TEST_F(SpriteObjectTest, NewSpriteDefaults)
{
    const int rect[4] = {0, 0, 4, 4};
    // The sprite never gets a create call, which is why it reports that it isn't created and has
    // nothing to render with.
    CSprite sprite(nullptr, rect);
    EXPECT_EQ(sprite.fade.m_scaledValue, 1.0f);
    // Each corner colour is held twice, as a packed word for drawing and as a tween of three
    // floats. Both have to start as white.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sprite.cornerColors[i], 0xFFFFFFFFu);
        EXPECT_EQ(sprite.cornerColorTweens[i].m_scaledValue, Vector3D(1, 1, 1));
    }
    EXPECT_EQ(sprite.scale.m_scaledValue, Vurne::Vector2D(1, 1));
    EXPECT_EQ(sprite.visible, 1);
    EXPECT_EQ(sprite.clickable, 0);
    EXPECT_EQ(sprite.blendMode, 1);
    EXPECT_EQ(sprite.timeScale, 1.0f);
    EXPECT_EQ(sprite.colorLevel.m_scaledValue, Vector3D(0, 1, 1));
    EXPECT_EQ(sprite.pageRadius.m_scaledValue, 0.3f);
    EXPECT_FALSE(sprite.isCreated());
    EXPECT_EQ(sprite.render(), -1) << "no draw object";
    EXPECT_EQ(sprite.setPixelHit(1), 0) << "no texture, no pixel hits";
}

TEST_F(SpriteObjectTest, SurfaceTexturesAreWatched)
{
    Vaskel::CTextureWacher& registry = *app().textureWacher;
    Vurne::ITexture* surface = device().CreateNamedRenderTexture("suf://live", 8, 8, 2, 0, 0, 0);
    // The registry entry has to exist before the sprite is created, since create is where the
    // sprite starts to watch its surface.
    registry.registerSurface("suf://live");
    Vurne::ITexture* plain = makeQuarters();

    CSprite* onSurface = addSprite(surface);
    CSprite* onFile = addSprite(plain);
    EXPECT_EQ(onSurface->surfaceTexture, 1);
    EXPECT_EQ(onFile->surfaceTexture, 0);
    EXPECT_EQ(onFile->colorTextureCallback, nullptr);
    // addSprite has already called create, so this is the second call. A watcher added beside the
    // first would make the slot count 2.
    ASSERT_EQ(onSurface->create(), 0);
    EXPECT_EQ(registry.slotCount("suf://live"), 1u) << "create again replaces the watcher";

    // Removing the name only sets a flag on the sprite that watches it. The texture itself lives
    // on, held by the sprite and by this test.
    registry.unregisterSurface("suf://live");
    EXPECT_EQ(onSurface->textureDeleted, 1);
    EXPECT_EQ(onFile->textureDeleted, 0);
    EXPECT_EQ(onSurface->getTexture(), surface) << "the sprite keeps its texture";
    surface->Release();
    plain->Release();
}

TEST_F(SpriteObjectTest, ColourSpritesPackClampedBytesAndKeepTheTweensAsGiven)
{
    const int rect[4] = {0, 0, 10, 10};
    CSprite sprite(Vurne::Vector2D(3.0f, 4.0f), rect);
    ASSERT_EQ(sprite.createColor(2.0f, -1.0f, 0.5f, 1.0f), 0);
    EXPECT_NE(sprite.colorObject, nullptr);
    EXPECT_EQ(sprite.spriteObject, nullptr);
    EXPECT_EQ(sprite.position.m_scaledValue, Vector3D(3, 4, 0));
    for (int i = 0; i < 4; ++i) {
        // The word is 0xAABBGGRR. Red 2.0 is clamped to FF, green -1.0 to 00, and blue 0.5 gives
        // 127.5, cut down to 7F. The tweens below keep the values without clamping.
        EXPECT_EQ(sprite.cornerColors[i], 0xFF7F00FFu);
        EXPECT_EQ(sprite.cornerColorTweens[i].m_scaledValue, Vector3D(2.0f, -1.0f, 0.5f));
    }
    EXPECT_EQ(sprite.setPixelHit(1), 0);
}

TEST_F(SpriteObjectTest, CameraScaleMakesOneSourcePixelOneScreenPixelAtTheDistance)
{
    Vurne::ICamera* camera = device().CreateCamera();
    camera->SetPerspective(60.0f * 0.017453292f, 4.0f / 3.0f, 1.0f, 1000.0f);
    CSprite* sprite = addSprite(nullptr);
    // Taken before the first setCamera, as the level the count must return to once the camera is
    // removed.
    const int references = camera->GetRefCount();
    struct SCase {
        float distance;
        float fov;
        bool orthographic;
        float expected;
    };
    // The factor 0.008726646 turns degrees into half the angle in radians. The visible height at
    // the distance, divided by the screen height, is the scale: for 60 degrees 0.577 * 200 * 2 /
    // 120 = 1.92, for 90 degrees 400 / 120 = 3.33.
    const float at60 = std::tan(60.0f * 0.008726646f) * 200.0f * 2.0f / kScreenHeight;
    const float at90 = std::tan(90.0f * 0.008726646f) * 200.0f * 2.0f / kScreenHeight;
    // A field of view of 0 falls back on the camera's own 60 degrees. A distance of 0 and an
    // orthographic camera both leave the scale at 1.
    const SCase cases[] = {
        {200.0f, 0.0f, false, at60},  // the camera's own field of view
        {200.0f, 90.0f, false, at90},
        {0.0f, 90.0f, false, 1.0f},
        {200.0f, 90.0f, true, 1.0f},
    };
    for (const SCase& c : cases) {
        // The switch is not undone, so orthographic cases have to stay at the end of the table.
        if (c.orthographic) camera->SetOrtho(160.0f, 120.0f, 1.0f, 1000.0f);
        sprite->setCamera(camera, c.distance, c.fov);
        EXPECT_NEAR(sprite->cameraScale.x, c.expected, 1e-4f);
        EXPECT_EQ(sprite->cameraScale.x, sprite->cameraScale.z);
    }
    sprite->setCamera(nullptr, 0.0f, 0.0f);
    EXPECT_EQ(camera->GetRefCount(), references) << "the sprite and its draw object let go";
    camera->Release();
}

TEST_F(SpriteObjectTest, SaveImageWritesTheTextureOrAScaledCopy)
{
    Vurne::ITexture* texture = makeQuarters();
    CSprite* sprite = addSprite(texture);
    const std::filesystem::path folder = TestPaths::makeTempDir("sprite-image");
    struct SCase {
        int width;
        int height;
    };
    // The first size is that of the texture; the second is twice as large and needs a scaled copy.
    // Only the sizes of the decoded files are compared, not their pixels.
    for (const SCase& c : {SCase{16, 8}, SCase{32, 16}}) {
        const std::filesystem::path path = folder / ("image" + std::to_string(c.width) + ".png");
        ASSERT_GE(sprite->saveImage(path.string(), c.width, c.height, 0), 0);
        const std::vector<uint8_t> bytes = TestFiles::readBytes(path);
        Vurne::SImage image;
        std::string error;
        ASSERT_TRUE(Vurne::DecodeImage(bytes.data(), bytes.size(), image, error)) << error;
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
    }
    const int rect[4] = {0, 0, 1, 1};
    CSprite empty(nullptr, rect);
    // With no texture there is nothing to write, and the call fails with -1.
    EXPECT_EQ(empty.saveImage((folder / "none.png").string(), 1, 1, 0), -1);
    texture->Release();
}

TEST_F(SpriteObjectTest, TransitionMaskOnASurfaceIsDroppedWithTheSurface)
{
    Vurne::ITexture* surface = device().CreateNamedRenderTexture("suf://rule", 8, 8, 2, 0, 0, 0);
    app().textureWacher->registerSurface("suf://rule");
    CSprite* sprite = addSprite(nullptr);
    // The mask is found by its surface name, and the sprite installs a callback to hear when that
    // surface goes.
    sprite->loadTransitionMask("suf://rule", 0);
    EXPECT_EQ(sprite->transitionMaskName, "suf://rule");
    EXPECT_NE(sprite->transitionCallback, nullptr);
    app().textureWacher->unregisterSurface("suf://rule");
    EXPECT_EQ(sprite->transitionMaskName, "");
    EXPECT_EQ(sprite->transitionMask, nullptr);
    // Only the test's reference is left. Unlike the main texture, which a sprite keeps after its
    // surface is unregistered, the mask is let go and its name cleared.
    EXPECT_EQ(surface->GetRefCount(), 1);
    // A mask that can't be loaded leaves the name empty too, so the name never points to a mask
    // that isn't there.
    sprite->loadTransitionMask("no-such-file.png", 0);
    EXPECT_EQ(sprite->transitionMaskName, "");
    surface->Release();
}

// The saved state: a marker word follows the record in the file.
class SpriteRecordTest : public SpriteFixture {
protected:
    // Written right after the record. Reading it back shows whether deserialize stopped exactly at
    // the record's end.
    static constexpr uint32_t kMarker = 0x4B52414Du;

    void SetUp() override
    {
        SpriteFixture::SetUp();
        m_path = TestPaths::makeTempDir("sprite-record") / "state.bin";
    }

    // Returns the result of serialize. The file object goes out of scope on return, before load or
    // readBytes opens the same path.
    int save(CSprite& sprite)
    {
        CFile file;
        EXPECT_EQ(file.open(m_path.string(), 0, 1, 0), 0);
        const int result = sprite.serialize(file);
        Vaskel::writeU32(file, kMarker);
        return result;
    }

    int load(CSprite& sprite, bool& atEnd)
    {
        CFile file(m_path.string());
        const int result = sprite.deserialize(file);
        uint32_t marker = 0;
        // True only if a whole word could be read and it is the marker. A reader that stops early
        // or runs on into the next data is caught here, even when it reports success.
        atEnd = Vaskel::readU32(file, marker) == 1 && marker == kMarker;
        return result;
    }

    std::filesystem::path m_path;
};

TEST_F(SpriteRecordTest, ShakeAndTrailRoundTrip)
{
    CSprite* saved = addSprite(nullptr);
    saved->randomShake(Vector3D(4, 4, 0), Vector3D(0, 0, 0), 50, 0, 1000, 0, 0);
    saved->setBlur(1, 2, 100, 0.5f, 1, 1);
    // Two frames move the shake's timer and give the trail time to collect, so the comparison
    // isn't made between two untouched sprites.
    drawFrame();
    drawFrame();
    ASSERT_EQ(save(*saved), 1);

    CSprite* loaded = addSprite(nullptr);
    bool atEnd = false;
    ASSERT_EQ(load(*loaded, atEnd), 1);
    EXPECT_TRUE(atEnd);
    ASSERT_NE(loaded->shakeEffect, nullptr);
    EXPECT_EQ(loaded->shakeEffect->m_kind, Vaskel::CEffectShake::kKindRandomShake);
    EXPECT_EQ(loaded->shakeEffect->getTimer(), saved->shakeEffect->getTimer());
    EXPECT_EQ(loaded->blurHistory.count, 2u);
    EXPECT_EQ(loaded->blurHistory.frames.size(), saved->blurHistory.frames.size());
    // The restored trail changes how many instances are drawn, so loading has to mark the count as
    // out of date, just as setBlur does.
    EXPECT_EQ(loaded->instanceCountDirty, 1);
}

TEST_F(SpriteRecordTest, DamagedRecords)
{
    CSprite* saved = addSprite(nullptr);
    saved->shake(Vector3D(2, 0, 0), Vector3D(0, 0, 0), 40, 0, 500, 0, 0);
    saved->setBlur(1, 1, 50, 1.0f, 1, 0);
    drawFrame();
    ASSERT_EQ(save(*saved), 1);
    const std::vector<uint8_t> withShake = TestFiles::readBytes(m_path);
    // A record of kind 7 as another writer could leave it: the kind, then
    // the history at once.
    {
        // Built by hand with the same begin, check word and end calls that frame a record. The
        // inner scope ends the file's life before its bytes are read back.
        CFile file;
        ASSERT_EQ(file.open(m_path.string(), 0, 1, 0), 0);
        const uint32_t start = Vaskel::SStateRecord::begin(file);
        Vaskel::SStateRecord::putCheckWord(file);
        Vaskel::writeU32(file, 7u);
        ASSERT_EQ(saved->blurHistory.serialize(file), 1);
        Vaskel::SStateRecord::end(file, start);
        Vaskel::writeU32(file, kMarker);
    }
    const std::vector<uint8_t> kindSeven = TestFiles::readBytes(m_path);
    // Offsets: 4 check word, 8 shake kind, 12 the shake's check word; in the
    // kind-7 record the history starts at 12, its frame count at 12 + 48.
    struct SCase {
        const char* name;
        const std::vector<uint8_t>* record;
        size_t offset;
        uint32_t value;
        int result;
        bool shake;
    };
    // A wrong word at 12 fails the load but still leaves a shake, because the kind at 8 was read
    // and the object made before its own check word was tested. An unknown kind alone is no
    // failure: the reader goes straight on to the history.
    const SCase cases[] = {
        {"intact", &withShake, 0, 0, 1, true},
        {"bad check word", &withShake, 4, 7u, 0, false},
        {"bad check word before the shake", &withShake, 12, 0u, 0, true},
        {"unknown shake kind: no shake, the history still loads", &kindSeven, 0, 0, 1, false},
        {"frame count beyond the record", &kindSeven, 60, 0x10000000u, 0, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = *c.record;
        // Offset 0 means that the record is used unchanged; no case can damage the word at 0.
        if (c.offset != 0) TestFiles::putWord(bytes, c.offset, c.value);
        TestFiles::writeBytes(m_path, bytes);
        CSprite* loaded = addSprite(nullptr);
        bool atEnd = false;
        EXPECT_EQ(load(*loaded, atEnd), c.result);
        EXPECT_TRUE(atEnd) << "the stream is left at the record's end";
        EXPECT_EQ(loaded->shakeEffect != nullptr, c.shake);
        // After a failed load the history isn't checked, as only a successful one promises its
        // contents.
        if (c.result == 1) {
            EXPECT_EQ(loaded->blurHistory.count, 1u);
        }
        // Sprites of earlier cases stay in the task until TearDown, so this frame also draws those
        // whose load failed.
        drawFrame();  // a loaded sprite draws like any other
    }
    // Forty bytes end after the shake's check word. The marker is cut off as well, so atEnd can't
    // be checked here.
    TestFiles::writeBytes(m_path, std::vector<uint8_t>(withShake.begin(), withShake.begin() + 40));
    CSprite* loaded = addSprite(nullptr);
    bool atEnd = false;
    EXPECT_EQ(load(*loaded, atEnd), 0) << "cut short";
}

}  // namespace
