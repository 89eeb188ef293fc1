// A render target drawn again exactly as before keeps its pixels instead of
// being drawn again. The fault such a shortcut can make is a picture that
// does not follow a change: each change below runs between two frames, and
// the frame after it must equal the same scene drawn afresh on a new target.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "../../Vurne/Source/Render/CRasterizer.h"
#include "../../Vurne/Source/Render/CTexture.h"
#include "RenderTestSupport.h"
#include "Vurne/IMaskObject.h"

using namespace Vurne;
using RenderTest::PixelQuad;

namespace {

constexpr int kW = 24;
constexpr int kH = 16;
const uint32_t kGrey[4] = {0xFF404040u, 0xFF404040u, 0xFF404040u, 0xFF404040u};

// A target holding a picture (sprite, a source render target drawn into it,
// a masked colour quad) over its clear colour.
struct SScene {
    explicit SScene(IRenderDevice& d) : device(d)
    {
        picture = RenderTest::MakePattern(device);
        source = device.CreateRenderTexture(8, 8, 2, 0, 0, 0);
        target = device.CreateRenderTexture(kW, kH, 2, 0, 0, 0);
        sprite = device.CreateSpriteObject(picture, 1, 1, 1);
        Place(sprite, 2, 1, 16, 12);
        sourceSprite = device.CreateSpriteObject(source, 1, 1, 1);
        Place(sourceSprite, 14, 6, 8, 8);
        sourceFill = device.CreateColorObject(1);
        const uint32_t green[4] = {0xFF00C000u, 0xFF00C000u, 0xFF00C000u, 0xFF00C000u};
        Vector4D corners[4];
        // Converted against 8 x 8, because sourceFill is drawn while source is bound. The quad
        // covers columns 1 to 5 and rows 1 to 6 and leaves the clear colour around it.
        PixelQuad(8, 8, 1, 1, 5, 6, corners);
        sourceFill->AddColorInstance(corners, green);
        mask = device.CreateMaskObject(nullptr, 6);
        PixelQuad(kW, kH, 0, 0, 12, kH, corners);
        mask->AddColorInstance(corners, kGrey);
        const int32_t size[2] = {kW, kH};
        mask->SetTargetSize(size);
        masked = device.CreateColorObject(1);
        const uint32_t half[4] = {0x80FF0000u, 0x80FF0000u, 0x80FF0000u, 0x80FF0000u};
        // The masked quad spans columns 4 to 19 and the mask's shape columns 0 to 11, so the
        // mask's edge runs through the quad and a change of the shape shows in the picture.
        PixelQuad(kW, kH, 4, 4, 16, 8, corners);
        masked->AddColorInstance(corners, half);
        masked->SetMask(mask);
    }
    ~SScene()
    {
        for (IInterface* object : std::initializer_list<IInterface*>{masked, mask, sourceFill, sourceSprite,
                                                                     sprite, target, source, picture})
            object->Release();
    }
    // Positions are in pixels of the main target. Each call passes colours again, which is how a
    // changed corner colour is handed to the object.
    void Place(ISpriteObject* object, float x, float y, float w, float h)
    {
        Vector4D corners[4];
        Vector2D uvs[4];
        PixelQuad(kW, kH, x, y, w, h, corners);
        RenderTest::FullUVs(uvs);
        object->BeginInstances();
        object->AddInstance(corners, colours, uvs);
        object->EndInstances();
    }
    // One frame, as a render target's owner draws it every frame.
    void Draw()
    {
        // source is filled before target is bound, since sourceSprite samples it later in the same
        // frame. The mask likewise draws before the quad it masks.
        device.SetRenderTarget(source);
        device.ClearTexture(source, &sourceClear);
        sourceFill->Draw(nullptr, nullptr, nullptr);
        device.SetRenderTarget(target);
        device.ClearTexture(target, &clear);
        sprite->Draw(nullptr, nullptr, nullptr);
        sourceSprite->Draw(nullptr, nullptr, nullptr);
        mask->Draw(nullptr, nullptr, nullptr);
        masked->Draw(nullptr, nullptr, nullptr);
        device.SetRenderTarget(nullptr);
    }

    IRenderDevice& device;
    ITexture* picture;
    ITexture* source;
    ITexture* target;
    ISpriteObject* sprite;
    ISpriteObject* sourceSprite;
    IDrawObject* sourceFill;
    IMaskObject* mask;
    IDrawObject* masked;
    uint32_t colours[4] = {~0u, ~0u, ~0u, ~0u};
    uint32_t clear = 0xFF402010u;
    uint32_t sourceClear = 0x80000080u;
};

// The pixels as they stand, read without counting as a write.
std::vector<uint8_t> Read(ITexture* texture)
{
    // Draws are queued, so they must run before the pixels are looked at. The result is a copy,
    // which later frames cannot alter.
    FlushAllPendingDraws();
    const CTexture& own = *CTexture::From(texture);
    return {own.pixels(), own.pixels() + own.byteCount()};
}

// The count is compared only for equality: the same value before and after a frame means the
// texture was not written in between.
uint64_t GenerationOf(ITexture* texture)
{
    FlushAllPendingDraws();
    return CTexture::From(texture)->generation();
}

// index counts bytes, not texels: 4 * (8 * 16 + 8) = 544 is the red byte of texel (8, 8) in the
// 16-wide picture. A failed lock ends this helper but not the test that called it.
void WriteTexel(ITexture* texture, int index, uint8_t value)
{
    ASSERT_EQ(texture->Lock(6, 0), 0);
    texture->GetData()[index] = value;
    texture->Unlock();
}

struct RenderRepeat : testing::Test {
    void SetUp() override
    {
        device = CreateCpuRenderDevice(kW, kH, nullptr, nullptr);
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override { SafeRelease(device); }
    IRenderDevice* device = nullptr;
};

TEST_F(RenderRepeat, AnUnchangedTargetKeepsItsPixelsAndItsGeneration)
{
    SScene scene(*device);
    // The mask's surface is new in the first frame (not cleared: no repeat
    // to find), and the mask's draw runs in the second, cutting the
    // target's queue in two: the third frame is the first whole one.
    for (int frame = 0; frame < 3; ++frame) scene.Draw();
    const std::vector<uint8_t> drawn = Read(scene.target);
    const uint64_t generation = GenerationOf(scene.target);
    const uint64_t sourceGeneration = GenerationOf(scene.source);
    for (int frame = 0; frame < 3; ++frame) {
        scene.Draw();
        // Equal pixels alone would not tell a kept picture from one drawn again to the same
        // result, so the generation is what shows that no drawing took place.
        EXPECT_EQ(GenerationOf(scene.source), sourceGeneration);
        EXPECT_EQ(GenerationOf(scene.target), generation);
        EXPECT_EQ(Read(scene.target), drawn);
    }
}

TEST_F(RenderRepeat, EveryChangeIsDrawn)
{
    using Change = std::function<void(SScene&)>;
    const struct {
        const char* name;
        Change change;
        // Whether the next frame must differ from the one before the change. It is false where the
        // change writes to source or target directly, because Draw clears both and the picture
        // returns to what it was.
        bool changesPicture;
    } changes[] = {
        {"picture written through a lock, as a movie frame is",
         [](SScene& s) { WriteTexel(s.picture, 4 * (8 * 16 + 8), 3); }, true},
        {"picture copied over",
         [](SScene& s) {
             // A 4 x 4 texture copied onto the 16 x 16 picture replaces only its top left corner.
             ITexture* grey = RenderTest::MakeTexture(s.device, 4, 4, [](int, int) { return 0xFF808080u; });
             s.device.CopyTexture(grey, s.picture, 0);
             grey->Release();
         },
         true},
        {"sprite moved", [](SScene& s) { s.Place(s.sprite, 3, 1, 16, 12); }, true},
        {"sprite's corner colour",
         [](SScene& s) {
             // Corner 2 is the bottom left one in PixelQuad's order.
             s.colours[2] = 0xFF808080u;
             s.Place(s.sprite, 2, 1, 16, 12);
         },
         true},
        {"blend mode", [](SScene& s) { s.sprite->SetBlendMode(kBlendAdd); }, true},
        {"colour effect", [](SScene& s) { s.sprite->SetSepia(0.5f); }, true},
        {"filter",
         [](SScene& s) {
             s.sprite->SetLinearFilter(1);
             // The half pixel shift puts the horizontal samples midway between two texels, where
             // linear filtering gives a mix of both.
             s.Place(s.sprite, 2.5f, 1, 16, 12);
         },
         true},
        {"clear colour", [](SScene& s) { s.clear = 0xFF000000u; }, true},
        {"source target's picture", [](SScene& s) { s.sourceClear = 0xFFFFFFFFu; }, true},
        {"source target written outside a draw", [](SScene& s) { WriteTexel(s.source, 0, 7); }, false},
        {"mask's shape",
         [](SScene& s) {
             Vector4D corners[4];
             // Narrows the mask from 12 columns to 6, which cuts its overlap with the masked quad
             // from columns 4 to 11 down to 4 and 5.
             PixelQuad(kW, kH, 0, 0, 6, kH, corners);
             s.mask->BeginInstances();
             s.mask->AddColorInstance(corners, kGrey);
             s.mask->EndInstances();
         },
         true},
        {"mask turned diffuse-only", [](SScene& s) { s.mask->SetDiffuseOnly(1); }, true},
        {"target written through a lock", [](SScene& s) { WriteTexel(s.target, 0, 9); }, false},
        {"target copied over", [](SScene& s) { s.device.CopyTexture(s.picture, s.target, 0); }, false},
        {"target cleared between frames",
         [](SScene& s) {
             const uint32_t black = 0;
             s.device.ClearTexture(s.target, &black);
         },
         false},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        SScene scene(*device);
        // Three frames bring the scene to the state in which an unchanged frame would be kept, so
        // the change meets the shortcut at work.
        for (int frame = 0; frame < 3; ++frame) scene.Draw();
        const std::vector<uint8_t> before = Read(scene.target);
        c.change(scene);
        scene.Draw();
        const std::vector<uint8_t> after = Read(scene.target);

        // The reference gets the same change before its first frame, so there is no earlier
        // picture it could have kept.
        SScene fresh(*device);
        c.change(fresh);
        fresh.Draw();
        EXPECT_EQ(after, Read(fresh.target));
        // Guards the table itself: a change with no visible effect would let the comparison above
        // pass without showing anything.
        EXPECT_EQ(after != before, c.changesPicture);
    }
}

}  // namespace
