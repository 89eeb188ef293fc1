// The per-pixel effects of the sprite object: one representative setting of
// each against its golden image, and each effect at its neutral values
// giving exactly the bytes of the plain draw.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Render/SpanPipeline.h"
#include "Render/WideBlend.h"
#include "RenderTestSupport.h"
#include "Vurne/IDisplacementObject.h"
#include "Vurne/IShadeMaskObject.h"

using namespace Vurne;

namespace {

// The helpers below use these sizes as the row stride of the maps they fill, (y * kW + x) * 4, so
// the maps, the target and these constants have to agree. Changing them also changes the picture
// compared with the golden images.
constexpr int kW = 48;
constexpr int kH = 32;

// One row of the effect table. Render calls either callback on a fresh sprite after its instance
// and filter are set and before Commit. The name becomes part of both the test name and the golden
// image name.
struct SEffectCase {
    const char* name;
    std::function<void(IRenderDevice&, ISpriteObject&)> apply;    // a representative setting
    std::function<void(IRenderDevice&, ISpriteObject&)> neutral;  // the neutral values, set explicitly
};

// Gives each test its own device and pattern. Plain TEST_F tests share this fixture too, which
// works because neither SetUp nor Render calls GetParam; only the TEST_P bodies may do so.
class RenderEffects : public testing::TestWithParam<SEffectCase> {
protected:
    void SetUp() override
    {
        device = CreateCpuRenderDevice(kW, kH, nullptr, nullptr);
        // The scene is begun once here, so a test may call Render several times within it.
        device->BeginScene();
        pattern = RenderTest::MakePattern(*device);
    }
    void TearDown() override
    {
        // The texture goes before the device that made it.
        SafeRelease(pattern);
        SafeRelease(device);
    }

    // Clears, draws the pattern over most of the target (bilinear, scaled)
    // with the effect set by `configure`, and returns the pixels.
    std::vector<uint8_t> Render(const std::function<void(IRenderDevice&, ISpriteObject&)>& configure)
    {
        // Clearing at the start of each call lets a test compare several renders on the same
        // device: nothing of the previous draw stays in the target.
        const uint32_t grey = 0xFF605040;
        device->Clear(1, &grey);
        // A new sprite per call starts from the default settings, so an effect set by one Render
        // cannot carry over into the next. The neutral and plain comparisons depend on this.
        ISpriteObject* sprite = device->CreateSpriteObject(pattern, 1, 1, 1);
        Vector4D corners[4];
        Vector2D uvs[4];
        // The quad covers x 4 to 44 and y 2 to 30 of the 48 x 32 target. That leaves a border of 4
        // pixels at the sides and 2 above and below showing the clear colour.
        RenderTest::PixelQuad(kW, kH, 4, 2, 40, 28, corners);
        RenderTest::FullUVs(uvs);
        // The last corner has alpha 0xE0 and the others 0xFF, so the vertex colour is not uniform
        // and the effects are tested together with an interpolated tint.
        const uint32_t colours[4] = {~0u, ~0u, ~0u, 0xE0FFFFFFu};
        sprite->AddInstance(corners, colours, uvs);
        sprite->SetLinearFilter(1);
        // An empty function, which is what passing nullptr gives, leaves the defaults and so
        // yields the plain draw. The settings have to be made before Commit and Draw.
        if (configure) configure(*device, *sprite);
        sprite->Commit();
        sprite->Draw(nullptr, nullptr, nullptr);
        sprite->Release();
        return RenderTest::PixelsOf(device->GetBackBuffer());
    }

    IRenderDevice* device = nullptr;
    ITexture* pattern = nullptr;
};

// The order matters: ExpectGolden reads the back buffer, which holds whatever was rendered last,
// so the affected render has to come after the plain one. The inequality check stops a golden
// image from passing for an effect that does nothing.
TEST_P(RenderEffects, RepresentativeSettingMatchesGolden)
{
    const std::vector<uint8_t> plain = Render(nullptr);
    const std::vector<uint8_t> affected = Render(GetParam().apply);
    EXPECT_NE(affected, plain) << "the setting changes nothing";
    RenderTest::ExpectGolden(std::string("effect_") + GetParam().name, device->GetBackBuffer());
}

// Compares exact bytes rather than allowing a tolerance, so a neutral effect that still runs its
// stage and rounds one channel differently fails here.
TEST_P(RenderEffects, NeutralValuesGiveThePlainDrawExactly)
{
    const std::vector<uint8_t> plain = Render(nullptr);
    EXPECT_EQ(Render(GetParam().neutral), plain);
}

// A displacement map whose left half pushes the sample point right and down.
void SetDisplacement(IRenderDevice& device, ISpriteObject& sprite, bool neutral)
{
    // The map is made at the size of the target, which is what lets the loop below use kW as its
    // row length.
    const Vector2D size(kW, kH);
    IDisplacementObject* map = device.CreateDisplacementObject(&size);
    // Every colour byte is 0x80, the middle of the range. The neutral case draws with only this
    // fill and expects no displacement from it.
    const uint32_t flat = 0xFF808080;
    device.ClearTexture(map->GetTexture(), &flat);
    if (!neutral) {
        ITexture* texture = map->GetTexture();
        texture->Lock(6, 0);
        uint8_t* p = texture->GetData();
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW / 2; ++x) {
                // Byte 0 climbs from 128 at x = 0 to 128 + 23 * 5 = 243 at x = 23, so it stays
                // within a byte and the shift grows across the half. Byte 1 is a constant 40,
                // below the middle value. The right half keeps the flat fill.
                p[(y * kW + x) * 4] = static_cast<uint8_t>(128 + x * 5);
                p[(y * kW + x) * 4 + 1] = 40;
            }
        }
        texture->Unlock();
    }
    sprite.SetDisplacementMap(map);
    // The local reference is dropped before Render gets to Draw, so from here on the sprite's own
    // hold on the map has to keep it alive.
    map->Release();
}

// Fills the right half of the mask's byte 0 with 255 and leaves the left half as cleared, so one
// picture shows shading on both sides of a hard mask edge. It is also the whole neutral case: a
// mask alone, with shading level and power at their defaults, must change nothing.
void SetShadeMask(IRenderDevice& device, ISpriteObject& sprite)
{
    IShadeMaskObject* mask = device.CreateShadeMaskObject();
    const uint32_t none = 0xFFFF0000;
    device.ClearTexture(mask->GetTexture(), &none);
    ITexture* texture = mask->GetTexture();
    texture->Lock(6, 0);
    uint8_t* p = texture->GetData();
    for (int y = 0; y < kH; ++y) {
        // Only byte 0 of each texel is written; the other three keep the value from the clear. The
        // loop relies on the mask having the target's size, since no size is passed when it is
        // created.
        for (int x = kW / 2; x < kW; ++x) p[(y * kW + x) * 4] = 255;
    }
    texture->Unlock();
    sprite.SetShadeMask(mask);
    mask->Release();
}

// Where an effect has several parameters, the neutral callback mostly leaves the others at active
// values and zeroes only its strength, so that strength alone has to switch the effect off. For
// example ripple keeps frequency 3 with power 0. A new row is picked up by both TEST_P tests and
// needs a golden image named effect_ plus its name.
const SEffectCase kEffects[] = {
    {"hue", [](IRenderDevice&, ISpriteObject& s) { s.SetHue(120); },
     [](IRenderDevice&, ISpriteObject& s) { s.SetHue(0); }},
    {"saturation", [](IRenderDevice&, ISpriteObject& s) { s.SetSaturation(-0.7f); },
     [](IRenderDevice&, ISpriteObject& s) { s.SetSaturation(0); }},
    {"brightness", [](IRenderDevice&, ISpriteObject& s) { s.SetBrightness(0.5f); },
     [](IRenderDevice&, ISpriteObject& s) { s.SetBrightness(0); }},
    {"glow", [](IRenderDevice&, ISpriteObject& s) { s.SetGlow(0.6f); },
     [](IRenderDevice&, ISpriteObject& s) { s.SetGlow(0); }},
    {"negaposi", [](IRenderDevice&, ISpriteObject& s) { s.SetNegaPosi(1.0f); },
     [](IRenderDevice&, ISpriteObject& s) { s.SetNegaPosi(0); }},
    {"sepia", [](IRenderDevice&, ISpriteObject& s) { s.SetSepia(0.8f); },
     [](IRenderDevice&, ISpriteObject& s) { s.SetSepia(0); }},
    {"monochrome", [](IRenderDevice&, ISpriteObject& s) { s.SetMonochrome(1.0f, 0.1f, -0.1f); },
     [](IRenderDevice&, ISpriteObject& s) { s.SetMonochrome(0.0f, 0.3f, 0.3f); }},
    {"colour_balance", [](IRenderDevice&, ISpriteObject& s) { s.SetColorBalance(1.5f, 0.5f, 1.0f, 1.0f); },
     [](IRenderDevice&, ISpriteObject& s) { s.SetColorBalance(1, 1, 1, 1); }},
    {"colour_level", [](IRenderDevice&, ISpriteObject& s) { s.SetColorLevel(0.2f, 0.8f, 1.5f); },
     [](IRenderDevice&, ISpriteObject& s) { s.SetColorLevel(0, 1, 1); }},
    {"shading",
     [](IRenderDevice&, ISpriteObject& s) {
         s.SetShadingParameter(4, 0.8f);
         s.SetShadingPower(1.0f);
     },
     [](IRenderDevice&, ISpriteObject& s) {
         // Level and density stay as in the representative setting, so power 0 is what must cancel
         // the shading.
         s.SetShadingParameter(4, 0.8f);
         s.SetShadingPower(0.0f);
     }},
    {"shade_mask",
     [](IRenderDevice& d, ISpriteObject& s) {
         SetShadeMask(d, s);
         s.SetShadingParameter(3, 1.0f);
         s.SetShadingPower(1.0f);
     },
     [](IRenderDevice& d, ISpriteObject& s) { SetShadeMask(d, s); }},
    {"displacement", [](IRenderDevice& d, ISpriteObject& s) { SetDisplacement(d, s, false); },
     [](IRenderDevice& d, ISpriteObject& s) { SetDisplacement(d, s, true); }},
    {"radial_blur",
     [](IRenderDevice&, ISpriteObject& s) {
         s.SetRadialBlurCenter(Vector2D(0.5f, 0.5f));
         s.SetRadialBlurPower(5.0f);
     },
     [](IRenderDevice&, ISpriteObject& s) {
         s.SetRadialBlurCenter(Vector2D(0.5f, 0.5f));
         s.SetRadialBlurPower(0.0f);
     }},
    {"directional_blur",
     [](IRenderDevice&, ISpriteObject& s) {
         s.SetDirectionalBlurDirection(Vector2D(1.0f, 0.3f));
         s.SetDirectionalBlurPower(5.0f);
     },
     [](IRenderDevice&, ISpriteObject& s) {
         s.SetDirectionalBlurDirection(Vector2D(1.0f, 0.3f));
         s.SetDirectionalBlurPower(0.0f);
     }},
    {"ripple",
     [](IRenderDevice&, ISpriteObject& s) {
         s.SetRippleCenter(Vector2D(0.5f, 0.5f));
         s.SetRipplePower(1.5f);
         s.SetRippleFrequency(3.0f);
         s.SetRipplePhase(0.1f);
     },
     [](IRenderDevice&, ISpriteObject& s) {
         s.SetRippleFrequency(3.0f);
         s.SetRipplePower(0.0f);
     }},
    {"raster",
     [](IRenderDevice&, ISpriteObject& s) {
         s.SetRasterPower(1.5f);
         s.SetRasterFrequency(3.0f);
         s.SetRasterPhase(0.2f);
         s.SetRasterRotate(20.0f);
     },
     [](IRenderDevice&, ISpriteObject& s) {
         s.SetRasterFrequency(3.0f);
         s.SetRasterPower(0.0f);
     }},
    {"lens",
     [](IRenderDevice&, ISpriteObject& s) {
         s.SetLensCenter(Vector2D(0.5f, 0.5f));
         s.SetLensPower(1.0f);
         s.SetLensRadius(0.45f);
     },
     [](IRenderDevice&, ISpriteObject& s) {
         s.SetLensRadius(0.45f);
         s.SetLensPower(0.0f);
     }},
    {"page_turn",
     [](IRenderDevice&, ISpriteObject& s) {
         // The direction has unit length, as 0.6 * 0.6 + 0.8 * 0.8 = 1.
         s.SetPageDirection(Vector2D(0.6f, 0.8f));
         s.SetPageMove(0.35f);
         s.SetPageRadius(0.15f);
         s.SetPageBackColor(1.0f, 0.9f, 0.8f, 0.7f);
     },
     [](IRenderDevice&, ISpriteObject& s) {
         // Direction and radius still describe a curl here; a move of 0 has to leave the page
         // flat.
         s.SetPageDirection(Vector2D(0.6f, 0.8f));
         s.SetPageRadius(0.15f);
         s.SetPageMove(0.0f);
     }},
};

// Runs both TEST_P bodies for every table row, giving names such as
// Each/RenderEffects.NeutralValuesGiveThePlainDrawExactly/hue. GoogleTest requires these suffixes
// to be unique and made of letters, digits and underscores, hence colour_balance and not a name
// with a space.
INSTANTIATE_TEST_SUITE_P(Each, RenderEffects, testing::ValuesIn(kEffects),
                         [](const testing::TestParamInfo<SEffectCase>& info) {
                             return std::string(info.param.name);
                         });

// Each draw's colour level comes from its own setting, also when the
// settings change from draw to draw.
TEST_F(RenderEffects, ColourLevelFollowsTheSettingOfEachDraw)
{
    // Builds a configure callback for Render. The inner lambda captures by value because it is
    // called after level has returned and its parameters are gone.
    auto level = [](float min, float max, float power) {
        return [=](IRenderDevice&, ISpriteObject& s) { s.SetColorLevel(min, max, power); };
    };
    const std::vector<uint8_t> first = Render(level(0.2f, 0.8f, 1.5f));
    const std::vector<uint8_t> other = Render(level(0.1f, 0.9f, 0.5f));
    EXPECT_NE(other, first);
    // Going back to the first setting after drawing with another is the point of the test: a level
    // table kept from the previous draw, or cached under too coarse a key, would show up here or
    // in the next line. All four renders share one device, so anything cached there survives
    // between them.
    EXPECT_EQ(Render(level(0.2f, 0.8f, 1.5f)), first);
    EXPECT_EQ(Render(level(0.1f, 0.9f, 0.5f)), other);
}

// Blur lines far longer than the texture, clamped and repeating: every tap
// is addressed without overflow and the result stays the same on a redraw.
TEST_F(RenderEffects, HugeBlursStayInsideTheTexture)
{
    // The UV offset is what selects the repeating variant; without it the taps are clamped to the
    // texture's edge.
    for (const bool repeat : {false, true}) {
        auto huge = [repeat](IRenderDevice&, ISpriteObject& s) {
            const Vector2D offset(0.25f, 0.0f);
            // The offset lives only until this callback returns, before Render calls Commit and
            // Draw, so the setter has to take its value during the call.
            if (repeat) s.SetUVOffset(&offset);
            s.SetRadialBlurCenter(Vector2D(0.3f, 0.6f));
            // 3e9 is above 2147483647, the largest signed 32-bit integer, so a tap position this
            // far out cannot be converted to int before it is clamped or wrapped. The directional
            // power below is negative to send its line the opposite way.
            s.SetRadialBlurPower(3e9f);
            s.SetDirectionalBlurDirection(Vector2D(-1.0f, 2.0f));
            s.SetDirectionalBlurPower(-5e8f);
        };
        // The two renders are compared with each other and not with a golden image: a tap that
        // read outside the texture could pick up different memory each time.
        const std::vector<uint8_t> first = Render(huge);
        EXPECT_EQ(Render(huge), first);
    }
}

// Shading alone over a texture drawn one texel per pixel (the shade-mask
// pass) has a one-pass path: it must give the bytes of the general stages
// at whole and half pixel positions, point and bilinear, odd widths, partly
// off the target, with and without a mask, and at extreme settings.
TEST(RenderShadedCopy, MatchesTheGeneralStages)
{
    // 53 is 6 * 8 + 5, so a full-width row ends in five pixels that do not fill a group of eight.
    constexpr int kTargetW = 53, kTargetH = 23;
    // The position is a float to allow half pixels, while the size is whole because it serves both
    // as the texture's size and as the quad's size in pixels. That equality is what gives one
    // texel per pixel.
    struct SCase {
        float x, y;
        int w, h;
        bool linear, mask;
        int level;
        float density, power;
        int blend;
    };
    // The quad at -5 loses its first five columns; the one at 20, -2 loses two rows at the top
    // and, ending at x = 55, two columns at the right; the one 3 pixels wide never fills a group
    // of eight. The level of 1000000 and density of 1e30 are the extreme settings.
    const SCase cases[] = {
        {0, 0, kTargetW, kTargetH, false, true, 2, 0.9f, 0.8f, kBlendAlpha},
        {0, 0, kTargetW, kTargetH, true, true, 3, 1.0f, 1.0f, kBlendOpaque},
        {-5, 3, 37, 13, false, false, 4, 0.5f, 1.0f, kBlendAlpha},
        {20, -2, 35, 9, true, true, 1, -2.0f, 0.3f, kBlendAlpha},
        {1.5f, 2, 31, 7, true, true, 255, 3.0f, 1.0f, kBlendAlpha},
        {7, 4, 3, 5, false, true, 1000000, 1.0f, 2.0f, kBlendOpaque},
        {9, 1, 45, 19, false, true, 6, 1e30f, 1.0f, kBlendAlpha},
    };
    // Draws one case from scratch and returns the target's pixels, with the one-pass path allowed
    // or not. Device, picture, sprite and mask are all made anew, so the two results compared can
    // differ only through the switch.
    auto draw = [&](const SCase& c, bool fast) {
        // The switch is static and so outlives this device. It is turned back on at the end of the
        // lambda, otherwise later tests would run on the general stages only.
        CSpanPipeline::setFastPathsEnabled(fast);
        IRenderDevice* device = CreateCpuRenderDevice(kTargetW, kTargetH, nullptr, nullptr);
        device->BeginScene();
        ITexture* picture = RenderTest::MakeTexture(*device, c.w, c.h, [](int x, int y) {
            // Alpha varies from texel to texel, so the blend sees opaque, clear and translucent
            // ones. y * 11 needs no wrap as the tallest picture has 23 rows, giving 22 * 11 = 242;
            // more than 24 rows would spill into the next byte.
            return (static_cast<uint32_t>((x * 53 + y * 19) % 256) << 24) |
                   static_cast<uint32_t>((x * 29 + y * 3) % 256) | (static_cast<uint32_t>(y * 11) << 8) |
                   (static_cast<uint32_t>((x * y) % 256) << 16);
        });
        // The target's own alpha is 0x90 rather than opaque, so a difference in how the blend
        // treats destination alpha is visible as well.
        const uint32_t grey = 0x90605040;
        device->Clear(1, &grey);
        ISpriteObject* sprite = device->CreateSpriteObject(picture, 1, 1, 1);
        Vector4D corners[4];
        Vector2D uvs[4];
        RenderTest::PixelQuad(kTargetW, kTargetH, c.x, c.y, static_cast<float>(c.w), static_cast<float>(c.h),
                              corners);
        RenderTest::FullUVs(uvs);
        const uint32_t colours[4] = {~0u, ~0u, ~0u, ~0u};
        sprite->AddInstance(corners, colours, uvs);
        sprite->SetLinearFilter(c.linear ? 1 : 0);
        sprite->SetBlendMode(c.blend);
        IShadeMaskObject* mask = nullptr;
        if (c.mask) {
            mask = device->CreateShadeMaskObject();
            ITexture* texture = mask->GetTexture();
            texture->Lock(6, 0);
            uint8_t* p = texture->GetData();
            // 37 is odd, so any 256 pixels in a row take each mask value from 0 to 255 exactly
            // once.
            for (int i = 0; i < kTargetW * kTargetH; ++i) p[i * 4] = static_cast<uint8_t>(i * 37 % 256);
            texture->Unlock();
            sprite->SetShadeMask(mask);
        }
        sprite->SetShadingParameter(c.level, c.density);
        sprite->SetShadingPower(c.power);
        sprite->Commit();
        sprite->Draw(nullptr, nullptr, nullptr);
        sprite->Release();
        SafeRelease(mask);
        // The pixels are copied into a vector while the device that owns the back buffer still
        // exists.
        std::vector<uint8_t> pixels = RenderTest::PixelsOf(device->GetBackBuffer());
        picture->Release();
        device->Release();
        CSpanPipeline::setFastPathsEnabled(true);
        return pixels;
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "quad at " << c.x << ", " << c.y << " size " << c.w << " x " << c.h
                                        << (c.linear ? " bilinear" : " point") << ", level " << c.level
                                        << ", density " << c.density << ", power " << c.power);
        const std::vector<uint8_t> general = draw(c, false);
        EXPECT_EQ(draw(c, true), general);
        // Runs the fast path again with the wide blend off, so its narrower blending is held to
        // the same bytes. The switch is global like the other one and is restored before the next
        // case.
        SetWideBlendEnabled(false);
        EXPECT_EQ(draw(c, true), general);
        SetWideBlendEnabled(true);
    }
}

// The one-pass path takes eight mask texels of red 255 at the full power
// without working out their weights, and puts eight texels under red 0 as
// they are; eight opaque words are stored, eight clear ones left out. Each
// shortcut must give the bytes of the general stages: every channel value
// under each mask, mask groups all 0, all 255, in between and mixed,
// texels opaque, clear and translucent in whole groups and across them,
// both blends, densities up to infinite and NaN, and quads whose groups of
// eight start off the target's grid of eight.
TEST(RenderShadedCopy, MaskAndAlphaRunsMatchTheGeneralStages)
{
    constexpr int kTargetW = 61, kTargetH = 19;
    using Pattern = uint32_t (*)(int x, int y);
    // The patterns are plain function pointers, which works because none of the lambdas in the
    // tables captures anything.
    struct SNamed {
        const char* name;
        Pattern at;
    };
    // Mask red at a target pixel.
    const SNamed masks[] = {
        {"none", [](int, int) { return 0u; }},
        {"full", [](int, int) { return 255u; }},
        {"half", [](int, int) { return 128u; }},
        {"groups of eight",
         [](int x, int y) {
             // In row 0, x 0 to 7 gives mask 0, x 8 to 15 gives 255 and x 16 to 23 gives mixed
             // values, starting with 16 * 37 % 256 = 80. Each following row moves the sequence
             // along by one group.
             const int run = (x / 8 + y) % 3;
             return run == 0 ? 0u : run == 1 ? 255u : static_cast<uint32_t>(x * 37 % 256);
         }},
        {"runs across groups", [](int x, int y) { return ((x + 3 + y) / 5) % 2 == 0 ? 255u : 0u; }},
    };
    // Texel alpha at a texel.
    const SNamed alphas[] = {
        {"opaque", [](int, int) { return 255u; }},
        {"clear", [](int, int) { return 0u; }},
        {"translucent", [](int x, int y) { return static_cast<uint32_t>((x * 53 + y * 19) % 256); }},
        {"groups of eight",
         [](int x, int y) {
             // This x counts texels while the mask's x counts target pixels. At the placement
             // starting at 0 the two kinds of group line up; at the others they are offset, so one
             // group of eight meets a change of mask or alpha in its middle.
             const int run = (x / 8 + y) % 3;
             return run == 0 ? 255u : run == 1 ? 0u : static_cast<uint32_t>((x * 53 + 7) % 256);
         }},
    };
    struct SShading {
        int level;
        float density, power;
    };
    const SShading shadings[] = {
        {2, 0.9f, 0.8f},  {3, 1.0f, 1.0f},     {1, -2.0f, 0.3f}, {255, 3.0f, 1.0f}, {1000000, 1.0f, 2.0f},
        {6, 1e30f, 1.0f}, {4, INFINITY, 0.5f}, {4, NAN, 0.5f},   {7, 0.5f, 1e-3f},
    };
    struct SPlacement {
        float x, y;
        int w, h;
    };
    // The second quad first shows texel 5 at target column 0. The third starts at column 3 and
    // ends exactly at the right edge, 3 + 58 = 61, with its top two rows cut off.
    const SPlacement placements[] = {{0, 0, kTargetW, kTargetH}, {-5, 3, 59, 13}, {3, -2, 58, 17}};
    // One device serves all draws, as the loops below make 9 * 5 * 4 * 2 * 3 = 1080 combinations
    // of two draws each. This is sound because every draw clears the target and makes its own
    // picture, sprite and mask.
    IRenderDevice* device = CreateCpuRenderDevice(kTargetW, kTargetH, nullptr, nullptr);
    device->BeginScene();
    auto draw = [&](const SPlacement& at, const SShading& shading, Pattern mask, Pattern alpha, int blend,
                    bool fast) {
        CSpanPipeline::setFastPathsEnabled(fast);
        // Each channel runs through all 256 values over the picture.
        ITexture* picture = RenderTest::MakeTexture(*device, at.w, at.h, [&](int x, int y) {
            // The multipliers 13, 7 and 1 are odd, so each channel passes through all 256 values
            // in any 256 consecutive texels, each in a different order. At i = 20 the three bytes
            // are 9, 143 and 20. No brackets are needed around the terms since % binds tighter
            // than <<, and << tighter than |.
            const auto i = static_cast<uint32_t>(y * at.w + x);
            return alpha(x, y) << 24 | (i * 13 + 5) % 256 << 16 | (i * 7 + 3) % 256 << 8 | i % 256;
        });
        const uint32_t grey = 0x90605040;
        device->Clear(1, &grey);
        ISpriteObject* sprite = device->CreateSpriteObject(picture, 1, 1, 1);
        Vector4D corners[4];
        Vector2D uvs[4];
        RenderTest::PixelQuad(kTargetW, kTargetH, at.x, at.y, static_cast<float>(at.w),
                              static_cast<float>(at.h), corners);
        RenderTest::FullUVs(uvs);
        const uint32_t colours[4] = {~0u, ~0u, ~0u, ~0u};
        sprite->AddInstance(corners, colours, uvs);
        sprite->SetBlendMode(blend);
        IShadeMaskObject* shadeMask = device->CreateShadeMaskObject();
        ITexture* texture = shadeMask->GetTexture();
        texture->Lock(6, 0);
        uint8_t* p = texture->GetData();
        for (int y = 0; y < kTargetH; ++y) {
            // The mask is filled over the whole target and not just under the quad, because it is
            // addressed by target pixel.
            for (int x = 0; x < kTargetW; ++x) p[(y * kTargetW + x) * 4] = static_cast<uint8_t>(mask(x, y));
        }
        texture->Unlock();
        sprite->SetShadeMask(shadeMask);
        sprite->SetShadingParameter(shading.level, shading.density);
        sprite->SetShadingPower(shading.power);
        sprite->Commit();
        sprite->Draw(nullptr, nullptr, nullptr);
        sprite->Release();
        SafeRelease(shadeMask);
        picture->Release();
        CSpanPipeline::setFastPathsEnabled(true);
        return RenderTest::PixelsOf(device->GetBackBuffer());
    };
    for (const SShading& shading : shadings) {
        for (const SNamed& mask : masks) {
            for (const SNamed& alpha : alphas) {
                for (const int blend : {kBlendAlpha, kBlendOpaque}) {
                    for (const SPlacement& at : placements) {
                        SCOPED_TRACE(testing::Message()
                                     << "level " << shading.level << ", density " << shading.density
                                     << ", power " << shading.power << ", mask " << mask.name << ", alpha "
                                     << alpha.name << (blend == kBlendOpaque ? ", opaque" : ", alpha")
                                     << " blend, quad at " << at.x << ", " << at.y);
                        // The general stages give the reference; the fast result is compared with
                        // it inside the same trace, so a failure names the full combination.
                        const std::vector<uint8_t> general =
                            draw(at, shading, mask.at, alpha.at, blend, false);
                        EXPECT_EQ(draw(at, shading, mask.at, alpha.at, blend, true), general);
                    }
                }
            }
        }
    }
    device->Release();
}

// The one-pass path may shade whole runs of texels at once: under a mask of
// red 255 taking their bytes from a table per floored luma and channel
// byte, under other masks weighing each texel in wide lanes. Every byte of
// every channel must come out as the general stages give it at every
// floored luma a level reaches: each band of rows runs one channel through
// all 256 values along x while the other two step from black to white down
// the band, so each channel value meets many lumas; masks of red 255, 0, one
// value, a ramp and runs of each; runs of one luma and of several, levels on
// and off the table's eight, densities that shade above 1 and not (some far
// enough to overflow the conversion to integers without the cap at 255),
// both blends, and quads whose runs start off the target's grid.
TEST(RenderShadedCopy, WideRunsMatchTheGeneralStagesForEveryByte)
{
    // Three bands of 24 rows, one per colour channel. The width is 256 + 16, so a full-width row
    // holds every channel value and then repeats the first sixteen. The height has to stay a
    // multiple of 3 for the bands to fill it.
    constexpr int kTargetW = 272, kTargetH = 72, kBand = kTargetH / 3;
    struct SShading {
        int level;
        float density, power;
    };
    const SShading shadings[] = {
        {1, 0.9f, 0.8f},     {2, 0.9f, 0.8f}, {3, 1.0f, 1.0f},   {5, -2.0f, 0.3f},
        {7, 0.5f, 0.61f},    {8, 3.0f, 1.0f}, {9, 0.25f, 0.5f},  {255, 1.0f, 1.0f},
        {4, INFINITY, 0.5f}, {6, NAN, 1.0f},  {3, -1e30f, 1.0f}, {2, -INFINITY, 0.7f},
    };
    struct SPlacement {
        float x;
        int w;
    };
    // Every placement still shows all 256 values. At 7 the 256 texels fit exactly once, ending at
    // column 262. At -3 texels 0 to 2 are cut off, but texels 256 to 258 repeat their values.
    const SPlacement placements[] = {{0, kTargetW}, {7, 256}, {-3, 262}};
    IRenderDevice* device = CreateCpuRenderDevice(kTargetW, kTargetH, nullptr, nullptr);
    device->BeginScene();
    using MaskRed = uint32_t (*)(int x, int y);
    struct SNamedMask {
        const char* name;
        MaskRed at;
    };
    // Together these give rows that are wholly 255, wholly 0, wholly one value between, changing
    // at every pixel, and changing every 16 pixels. In the last, the order 255, 0, 200 moves along
    // by one run per row.
    const SNamedMask masks[] = {
        {"full", [](int, int) { return 255u; }},
        {"none", [](int, int) { return 0u; }},
        {"one value", [](int, int) { return 77u; }},
        {"ramp", [](int x, int y) { return static_cast<uint32_t>((x + y * 5) % 256); }},
        {"runs",
         [](int x, int y) { return (x / 16 + y) % 3 == 0   ? 255u
                                   : (x / 16 + y) % 3 == 1 ? 0u
                                                           : 200u; }},
    };
    auto draw = [&](const SPlacement& at, const SShading& shading, MaskRed mask, int blend, bool fast) {
        CSpanPipeline::setFastPathsEnabled(fast);
        IShadeMaskObject* shadeMask = device->CreateShadeMaskObject();
        ITexture* maskTexture = shadeMask->GetTexture();
        maskTexture->Lock(6, 0);
        uint8_t* p = maskTexture->GetData();
        for (int y = 0; y < kTargetH; ++y) {
            for (int x = 0; x < kTargetW; ++x) p[(y * kTargetW + x) * 4] = static_cast<uint8_t>(mask(x, y));
        }
        maskTexture->Unlock();
        ITexture* picture = RenderTest::MakeTexture(*device, at.w, kTargetH, [](int x, int y) {
            const auto along = static_cast<uint32_t>(x % 256);
            // Runs from 0 in the band's first row to 255 in its last, in steps of about 11: row 1
            // gives 255 / 23 = 11. Dividing by kBand - 1 rather than kBand is what makes the last
            // row reach full white.
            const auto down = static_cast<uint32_t>((y % kBand) * 255 / (kBand - 1));
            const int channel = y / kBand;
            uint32_t word = 0xFF000000u;
            // Puts the ramp in the band's own channel and the row's step in the other two. For x =
            // 200, y = 25, which is row 1 of band 1, the word is 0xFF0BC80B: 200 in the middle
            // channel and 11 on either side.
            for (int k = 0; k < 3; ++k) word |= (k == channel ? along : down) << (8 * k);
            return word;
        });
        const uint32_t grey = 0x90605040;
        device->Clear(1, &grey);
        ISpriteObject* sprite = device->CreateSpriteObject(picture, 1, 1, 1);
        Vector4D corners[4];
        Vector2D uvs[4];
        RenderTest::PixelQuad(kTargetW, kTargetH, at.x, 0, static_cast<float>(at.w), kTargetH, corners);
        RenderTest::FullUVs(uvs);
        const uint32_t colours[4] = {~0u, ~0u, ~0u, ~0u};
        sprite->AddInstance(corners, colours, uvs);
        sprite->SetBlendMode(blend);
        sprite->SetShadeMask(shadeMask);
        sprite->SetShadingParameter(shading.level, shading.density);
        sprite->SetShadingPower(shading.power);
        sprite->Commit();
        sprite->Draw(nullptr, nullptr, nullptr);
        sprite->Release();
        picture->Release();
        SafeRelease(shadeMask);
        CSpanPipeline::setFastPathsEnabled(true);
        return RenderTest::PixelsOf(device->GetBackBuffer());
    };
    for (const SShading& shading : shadings) {
        for (const SNamedMask& mask : masks) {
            for (const int blend : {kBlendAlpha, kBlendOpaque}) {
                for (const SPlacement& at : placements) {
                    SCOPED_TRACE(testing::Message()
                                 << "level " << shading.level << ", density " << shading.density << ", power "
                                 << shading.power << ", mask " << mask.name
                                 << (blend == kBlendOpaque ? ", opaque" : ", alpha") << " blend, quad at "
                                 << at.x << " width " << at.w);
                    const std::vector<uint8_t> general = draw(at, shading, mask.at, blend, false);
                    EXPECT_EQ(draw(at, shading, mask.at, blend, true), general);
                }
            }
        }
    }
    device->Release();
}

// Effect draws sample on whole words: unwarped spans through the textured
// fast path's samplers, warped ones two bilinear samples at a time, and a
// plain blend puts the words on the target directly; blurs gather eight
// pixels' taps at once. Each must give the bytes of the general stages
// without the 256-bit instructions: point and bilinear, clamped and wrapped,
// one texel per pixel, between texels, magnified, minified, rotated, partly
// off the target, tinted, and through every kind of blend that follows.
TEST(RenderEffectWords, MatchTheGeneralStages)
{
    constexpr int kTargetW = 61, kTargetH = 29;
    // The callback is a std::function and not a function pointer because the back-picture entry
    // captures a local variable.
    struct SEffect {
        const char* name;
        std::function<void(ISpriteObject&)> apply;
    };
    // The table below captures this by reference while it is still null, so the entry using it may
    // be applied only inside draw, once the picture exists.
    ITexture* backPicture = nullptr;  // the picture drawn, during each draw
    const SEffect effects[] = {
        {"hue", [](ISpriteObject& s) { s.SetHue(70); }},
        {"sepia", [](ISpriteObject& s) { s.SetSepia(0.6f); }},
        {"ripple",
         [](ISpriteObject& s) {
             s.SetRipplePower(3);
             s.SetRippleFrequency(4);
             s.SetRipplePhase(0.3f);
             s.SetRippleCenter(Vector2D(0.4f, 0.6f));
         }},
        {"huge ripple",
         [](ISpriteObject& s) {
             s.SetRipplePower(1e9f);
             s.SetRippleFrequency(1e7f);
         }},
        {"lens",
         [](ISpriteObject& s) {
             s.SetLensPower(2.5f);
             s.SetLensRadius(0.45f);
             s.SetLensCenter(Vector2D(0.3f, 0.5f));
         }},
        {"negative lens",
         [](ISpriteObject& s) {
             s.SetLensPower(-30);
             s.SetLensRadius(2);
         }},
        {"page turn",
         [](ISpriteObject& s) {
             s.SetPageMove(0.4f);
             s.SetPageBackColor(0.2f, 0.4f, 0.9f, 0.5f);
         }},
        {"page turn, back picture",
         [&](ISpriteObject& s) {
             s.SetPageMove(0.6f);
             s.SetPageDirection(Vector2D(1, -1));
             s.SetPageBackTexture(backPicture);
         }},
        {"radial blur",
         [](ISpriteObject& s) {
             s.SetRadialBlurPower(6);
             s.SetRadialBlurCenter(Vector2D(0.3f, 0.7f));
         }},
        {"directional blur",
         [](ISpriteObject& s) {
             s.SetDirectionalBlurDirection(Vector2D(1, 2));
             s.SetDirectionalBlurPower(40);
         }},
        {"huge radial blur", [](ISpriteObject& s) { s.SetRadialBlurPower(4e7f); }},
        {"far directional blur",
         [](ISpriteObject& s) {
             s.SetDirectionalBlurDirection(Vector2D(-3, 1));
             s.SetDirectionalBlurPower(2e5f);
         }},
        {"ripple and lens",
         [](ISpriteObject& s) {
             // Two warps and a colour change in one draw, so the stages are also checked when
             // chained, not just one at a time.
             s.SetRipplePower(2);
             s.SetRippleFrequency(3);
             s.SetLensPower(1);
             s.SetLensRadius(0.4f);
             s.SetSaturation(0.5f);
         }},
    };
    struct SPlacement {
        const char* name;
        // The angle is in radians and turns the quad about its centre.
        float x, y, w, h, angle;
    };
    const SPlacement placements[] = {
        {"one to one", 3, 2, 40, 24, 0},   {"between texels", 2.5f, 1.25f, 40, 24, 0},
        {"magnified", -7, -3, 77, 41, 0},  {"minified", 4, 5, 19, 13, 0},
        {"rotated", 10, 4, 38, 20, 0.35f}, {"off the edges", -21, -9, 60, 30, 0},
    };
    const int blends[] = {kBlendAlpha, kBlendOpaque, kBlendAdd};
    auto draw = [&](const SEffect& effect, const SPlacement& at, bool linear, bool wrap, int blend,
                    uint32_t tint, bool fast) {
        // Both switches follow the one flag, so the reference runs with neither the fast paths nor
        // the wide blend. Both are turned on again before returning.
        CSpanPipeline::setFastPathsEnabled(fast);
        SetWideBlendEnabled(fast);
        IRenderDevice* device = CreateCpuRenderDevice(kTargetW, kTargetH, nullptr, nullptr);
        device->BeginScene();
        ITexture* picture = RenderTest::MakeTexture(*device, 37, 23, [](int x, int y) {
            return (static_cast<uint32_t>((x * 53 + y * 19) % 256) << 24) |
                   static_cast<uint32_t>((x * 29 + y * 3) % 256) | (static_cast<uint32_t>(y * 11) << 8) |
                   (static_cast<uint32_t>((x * y) % 256) << 16);
        });
        const uint32_t grey = 0x90605040;
        device->Clear(1, &grey);
        ISpriteObject* sprite = device->CreateSpriteObject(picture, 1, 1, 1);
        Vector4D corners[4];
        const float cx = at.x + at.w * 0.5f, cy = at.y + at.h * 0.5f;
        for (int i = 0; i < 4; ++i) {
            // Bit 0 of i picks right over left and bit 1 bottom over top, so the corners come in
            // the order top left, top right, bottom left, bottom right.
            const float px = ((i & 1) ? 0.5f : -0.5f) * at.w, py = ((i & 2) ? 0.5f : -0.5f) * at.h;
            const float rx = cx + px * std::cos(at.angle) - py * std::sin(at.angle);
            const float ry = cy + px * std::sin(at.angle) + py * std::cos(at.angle);
            // Maps pixels to clip space: x from 0 to 61 becomes -1 to 1, and y is flipped so that
            // row 0 lands at 1 and row 29 at -1.
            corners[i] = Vector4D(rx / kTargetW * 2.0f - 1.0f, 1.0f - ry / kTargetH * 2.0f, 0, 1);
        }
        Vector2D uvs[4];
        RenderTest::FullUVs(uvs);
        const uint32_t colours[4] = {tint, tint, tint, tint};
        sprite->AddInstance(corners, colours, uvs);
        sprite->SetLinearFilter(linear ? 1 : 0);
        sprite->SetBlendMode(blend);
        if (wrap) {
            const Vector2D offset(0.3f, -0.2f);
            sprite->SetUVOffset(&offset);
        }
        // Has to be set before apply, which reads it through the reference captured in the table.
        // The picture is released at the end of this draw, so the pointer means nothing between
        // draws.
        backPicture = picture;
        effect.apply(*sprite);
        sprite->Commit();
        sprite->Draw(nullptr, nullptr, nullptr);
        sprite->Release();
        std::vector<uint8_t> pixels = RenderTest::PixelsOf(device->GetBackBuffer());
        picture->Release();
        device->Release();
        CSpanPipeline::setFastPathsEnabled(true);
        SetWideBlendEnabled(true);
        return pixels;
    };
    for (const SEffect& effect : effects) {
        for (const SPlacement& at : placements) {
            for (int variant = 0; variant < 8; ++variant) {
                // The three bits of variant cover all eight mixes of filter, addressing and tint.
                // Variant 5, for example, is bilinear, clamped and tinted.
                const bool linear = variant & 1, wrap = variant & 2;
                // The tint's four bytes all differ, so two channels swapped in a fast path would
                // change the result.
                const uint32_t tint = (variant & 4) ? 0xC080FF40u : ~0u;
                for (int blend : blends) {
                    SCOPED_TRACE(testing::Message()
                                 << effect.name << ", " << at.name << (linear ? ", bilinear" : ", point")
                                 << (wrap ? ", wrapped" : ", clamped") << ", tint " << std::hex << tint
                                 << std::dec << ", blend " << blend);
                    const std::vector<uint8_t> general = draw(effect, at, linear, wrap, blend, tint, false);
                    EXPECT_EQ(draw(effect, at, linear, wrap, blend, tint, true), general);
                }
            }
        }
    }
}

// Needs no texture and no scene since nothing is drawn. The first group checks the values of a new
// sprite; its level of 0, 1, 1 is the same triple the effect table uses as neutral.
TEST(RenderEffectValues, GettersReportTheLastValues)
{
    IRenderDevice* device = CreateCpuRenderDevice(8, 8, nullptr, nullptr);
    ISpriteObject* sprite = device->CreateSpriteObject(nullptr, 1, 1, 1);
    EXPECT_EQ(sprite->GetColorLevelMin(), 0.0f);
    EXPECT_EQ(sprite->GetColorLevelMax(), 1.0f);
    EXPECT_EQ(sprite->GetColorLevelPower(), 1.0f);
    EXPECT_EQ(sprite->GetShadingLevel(), 0);
    sprite->SetColorLevel(0.1f, 0.9f, 2.0f);
    sprite->SetShadingParameter(3, 0.5f);
    // Exact float comparison is right here: the getters must return the stored value itself, not
    // one worked out again from some derived form.
    EXPECT_EQ(sprite->GetColorLevelMax(), 0.9f);
    EXPECT_EQ(sprite->GetShadingLevel(), 3);
    EXPECT_EQ(sprite->GetShadingDensity(), 0.5f);
    sprite->Release();
    device->Release();
}

}  // namespace
