// A queued draw that a later opaque rectangle of the same target hides
// entirely is left out. Each scene is drawn with the skip and without it
// (every draw run), and the two pictures must be the same bytes; the cases
// that may not hide what lies under them must leave nothing out.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Render/CRasterizer.h"
#include "Render/CTexture.h"
#include "RenderTestSupport.h"
#include "Vurne/IMaskObject.h"

using namespace Vurne;
using RenderTest::PixelQuad;

namespace {

constexpr int kW = 32;
constexpr int kH = 24;

struct SRect {
    float x, y, w, h;
};

struct RenderCover : testing::Test {
    void SetUp() override
    {
        device = CreateCpuRenderDevice(kW, kH, nullptr, nullptr);
        ASSERT_NE(device, nullptr);
        pattern = RenderTest::MakePattern(*device);  // has an alpha ramp
        // Opaque as a loaded picture: only pictures are looked at for it.
        CTexture* picture = CTexture::Create(5, 3, CTexture::EKind::Image);
        uint8_t* texel = picture->pixels();
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x, texel += 4) {
                texel[0] = static_cast<uint8_t>(x * 50);
                texel[1] = static_cast<uint8_t>(y * 80);
                texel[2] = 0;
                texel[3] = 255;
            }
        }
        opaque = picture;
    }
    void TearDown() override
    {
        CRasterizer::setCoveredDrawsSkipped(true);
        SafeRelease(opaque);
        SafeRelease(pattern);
        SafeRelease(device);
    }

    void Sprite(ITexture* texture, SRect r, const std::function<void(ISpriteObject&)>& adjust = {},
                uint32_t colour = ~0u)
    {
        ISpriteObject* sprite = device->CreateSpriteObject(texture, 1, 1, 1);
        Vector4D corners[4];
        Vector2D uvs[4];
        PixelQuad(kW, kH, r.x, r.y, r.w, r.h, corners);
        RenderTest::FullUVs(uvs);
        const uint32_t colours[4] = {colour, colour, colour, colour};
        sprite->AddInstance(corners, colours, uvs);
        if (adjust) adjust(*sprite);
        sprite->Draw(nullptr, nullptr, nullptr);
        sprite->Release();
    }
    void Colour(SRect r, uint32_t colour)
    {
        IDrawObject* quad = device->CreateColorObject(1);
        Vector4D corners[4];
        PixelQuad(kW, kH, r.x, r.y, r.w, r.h, corners);
        const uint32_t colours[4] = {colour, colour, colour, colour};
        quad->AddColorInstance(corners, colours);
        quad->Draw(nullptr, nullptr, nullptr);
        quad->Release();
    }

    // Layers under the cover, the cover, and a layer over it, into a new
    // target; the picture, and how many draws were left out.
    std::vector<uint8_t> Draw(const std::function<void()>& cover, SRect under, bool skip, int64_t& leftOut)
    {
        CRasterizer::setCoveredDrawsSkipped(skip);
        const int64_t before = CRasterizer::coveredDrawsSkipped();
        ITexture* target = device->CreateRenderTexture(kW, kH, 2, 0, 0, 0);
        device->SetRenderTarget(target);
        const uint32_t clear = 0xFF102030u;
        device->ClearTexture(target, &clear);
        Sprite(pattern, under);
        Colour({under.x + 1, under.y + 1, 2, 2}, 0x80FF00FFu);
        cover();
        Sprite(pattern, {20, 2, 8, 8});
        device->SetRenderTarget(nullptr);
        std::vector<uint8_t> pixels = RenderTest::PixelsOf(target);
        target->Release();
        leftOut = CRasterizer::coveredDrawsSkipped() - before;
        return pixels;
    }

    IRenderDevice* device = nullptr;
    ITexture* pattern = nullptr;
    ITexture* opaque = nullptr;
};

TEST_F(RenderCover, HiddenLayersAreLeftOutWithTheSameBytes)
{
    const struct {
        const char* name;
        std::function<void(RenderCover&, SRect)> cover;
        bool hides;
    } covers[] = {
        {"opaque picture", [](RenderCover& t, SRect r) { t.Sprite(t.opaque, r); }, true},
        {"opaque picture, filtered",
         [](RenderCover& t, SRect r) {
             t.Sprite(t.opaque, r, [](ISpriteObject& s) { s.SetLinearFilter(1); });
         },
         true},
        {"flat colour", [](RenderCover& t, SRect r) { t.Colour(r, 0xFF3366CCu); }, true},
        {"see-through picture, opaque blend",
         [](RenderCover& t, SRect r) {
             t.Sprite(t.pattern, r, [](ISpriteObject& s) { s.SetBlendMode(kBlendOpaque); });
         },
         true},
        {"fill of the whole target",
         [](RenderCover& t, SRect) {
             const uint32_t grey = 0xFF808080u;
             t.device->ClearTexture(t.device->GetRenderTarget(0), &grey);
         },
         true},
        {"see-through picture", [](RenderCover& t, SRect r) { t.Sprite(t.pattern, r); }, false},
        {"opaque picture faded", [](RenderCover& t, SRect r) { t.Sprite(t.opaque, r, {}, 0xFEFFFFFFu); },
         false},
        {"see-through colour", [](RenderCover& t, SRect r) { t.Colour(r, 0xFE3366CCu); }, false},
        {"opaque picture added",
         [](RenderCover& t, SRect r) {
             t.Sprite(t.opaque, r, [](ISpriteObject& s) { s.SetBlendMode(kBlendAdd); });
         },
         false},
        {"opaque dynamic texture (not looked at)",
         [](RenderCover& t, SRect r) {
             ITexture* dynamic =
                 RenderTest::MakeTexture(*t.device, 2, 2, [](int, int) { return 0xFF00FF00u; });
             t.Sprite(dynamic, r);
             dynamic->Release();
         },
         false},
        {"opaque picture with an effect",
         [](RenderCover& t, SRect r) { t.Sprite(t.opaque, r, [](ISpriteObject& s) { s.SetSepia(0.5f); }); },
         false},
    };
    // The cover's rectangle, whether it holds the layers under it (at 4, 5,
    // 6 x 5: exactly, with fractions, a pixel short) and the whole target.
    const struct {
        SRect rect;
        bool holds, whole;
    } places[] = {
        {{4, 5, 6, 5}, true, false},
        {{3.5f, 4.5f, 7, 6}, true, false},
        {{3.6f, 4.6f, 6.5f, 5.5f}, true, false},
        {{0, 0, kW, kH}, true, true},
        {{-3.25f, -2.5f, 40, 30}, true, true},
        {{5, 5, 5, 5}, false, false},
        {{4, 5, 6, 4}, false, false},
        {{3.6f, 4.6f, 5.8f, 5.3f}, false, false},
        {{4.6f, 5, 5.4f, 5}, false, false},
    };
    const SRect under = {4, 5, 6, 5};
    for (const auto& c : covers) {
        for (const auto& place : places) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << place.rect.x << ", " << place.rect.y << " "
                                            << place.rect.w << " x " << place.rect.h);
            auto cover = [&] { c.cover(*this, place.rect); };
            int64_t leftOut = 0, reference = 0;
            const std::vector<uint8_t> skipped = Draw(cover, under, true, leftOut);
            EXPECT_EQ(skipped, Draw(cover, under, false, reference));
            EXPECT_EQ(reference, 0);
            // Left out under a hiding cover: the colour inside the picture,
            // the picture too where the cover holds it, and the clear
            // under a cover of the whole target.
            const bool whole = place.whole || std::string(c.name) == "fill of the whole target";
            const int64_t expected = !c.hides ? 0 : whole ? 3 : place.holds ? 2 : 1;
            EXPECT_EQ(leftOut, expected);
        }
    }
}

// A rotated or sheared quad is no rectangle: it hides nothing, even where
// its bounds hold the layers under it.
TEST_F(RenderCover, OnlyUprightRectanglesHide)
{
    auto tilted = [&] {
        IDrawObject* quad = device->CreateColorObject(1);
        Vector4D corners[4];
        PixelQuad(kW, kH, 2, 2, 20, 16, corners);
        corners[1].x += 0.1f;  // top-right corner pulled sideways
        const uint32_t colours[4] = {0xFF3366CCu, 0xFF3366CCu, 0xFF3366CCu, 0xFF3366CCu};
        quad->AddColorInstance(corners, colours);
        quad->Draw(nullptr, nullptr, nullptr);
        quad->Release();
    };
    int64_t leftOut = 0, reference = 0;
    const SRect under = {6, 6, 4, 4};
    EXPECT_EQ(Draw(tilted, under, true, leftOut), Draw(tilted, under, false, reference));
    EXPECT_EQ(leftOut, 0);
}

}  // namespace

// A picture that a queued copy is about to overwrite holds its old pixels
// until the queue runs: a cover drawn from it then must not be taken as
// opaque from those old pixels. Here a see-through render target is copied
// over the opaque picture with the copy still queued, and the picture then
// covers the layers under it.
TEST_F(RenderCover, APictureAQueuedCopyWritesIsNotTakenAsOpaque)
{
    auto coverFromCopiedPicture = [&](bool skip, bool runCopyFirst, int64_t& leftOut) {
        ITexture* source = device->CreateRenderTexture(kW, kH, 2, 0, 0, 0);
        device->SetRenderTarget(source);
        const uint32_t clear = 0u;
        device->ClearTexture(source, &clear);
        Colour({0, 0, kW, kH}, 0x80FF00FFu);
        device->CopyRenderTarget(source, opaque, 0);
        if (runCopyFirst) FlushAllPendingDraws();
        std::vector<uint8_t> pixels = Draw(
            [&] {
                Sprite(opaque, {4, 5, 6, 5});
            },
            {4, 5, 6, 5}, skip, leftOut);
        source->Release();
        return pixels;
    };
    int64_t leftOut = 0, reference = 0;
    const std::vector<uint8_t> queued = coverFromCopiedPicture(true, false, leftOut);
    EXPECT_EQ(queued, coverFromCopiedPicture(false, true, reference));
    EXPECT_EQ(leftOut, 0);
}
