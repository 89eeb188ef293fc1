// Drawing quads with the CPU device. Pictures are compared with exact
// goldens in Tests/Data/render (see RenderTestSupport.h to regenerate
// them), or with the bytes of another way of drawing the same thing.
//
// In this file, in order:
//  - RenderDraw, on a 48 x 32 target over a background with structure:
//    coverage rules, texture mapping and sampling, corner colours,
//    perspective, blend modes, masks, rule transitions, dither, the shadow
//    kind, draw arguments, UV offsets, render targets, non-finite corners,
//    lines, particles, inputs as they were at draw time, debug text;
//  - RenderThreads: one thread and all threads give the same bytes, for
//    plain draws and for shared set-up, thin bands, copies, effects and
//    queues sealed while the worker threads draw;
//  - RenderFastPaths: the fast paths (one texel per pixel, flat colours,
//    skipped clear blocks, the 256-bit word blender) against the general
//    stages, bit for bit;
//  - RenderReplacingDraws: draws whose spans replace pixels, drawn with
//    spans skipped and rows merged, against drawing every span.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Render/CRasterizer.h"
#include "Render/CTexture.h"
#include "Render/SpanPipeline.h"
#include "Render/WideBlend.h"
#include "RenderTestSupport.h"
#include "Vurne/ILineObject.h"
#include "Vurne/IMaskObject.h"
#include "Vurne/IParticleBatch.h"
#include "Vurne/TestRender.h"

using namespace Vurne;
using RenderTest::ExpectGolden;
using RenderTest::PixelAt;
using RenderTest::PixelQuad;

namespace {

constexpr int kW = 48;
constexpr int kH = 32;
const uint32_t kWhite[4] = {~0u, ~0u, ~0u, ~0u};

class RenderDraw : public testing::Test {
protected:
    void SetUp() override
    {
        device = CreateCpuRenderDevice(kW, kH, nullptr, nullptr);
        device->BeginScene();
        // A background with some structure, so blends show.
        background = RenderTest::MakeTexture(*device, kW, kH, [](int x, int y) {
            return 0xFF000000u | static_cast<uint32_t>(x * 5) | (static_cast<uint32_t>(y * 7) << 8) |
                   (96u << 16);
        });
        device->CopyTexture(background, device->GetBackBuffer(), 0);
        pattern = RenderTest::MakePattern(*device);
    }
    void TearDown() override
    {
        SafeRelease(pattern);
        SafeRelease(background);
        SafeRelease(device);
    }

    // A textured sprite over a pixel rectangle, whole texture.
    ISpriteObject* Sprite(ITexture* texture, float x, float y, float w, float h,
                          const uint32_t* colours = kWhite)
    {
        ISpriteObject* sprite = device->CreateSpriteObject(texture, 1, 1, 1);
        Vector4D corners[4];
        Vector2D uvs[4];
        PixelQuad(kW, kH, x, y, w, h, corners);
        RenderTest::FullUVs(uvs);
        sprite->BeginInstances();
        sprite->AddInstance(corners, colours, uvs);
        sprite->EndInstances();
        return sprite;
    }

    void DrawAndRelease(IDrawObject* object)
    {
        EXPECT_EQ(object->Draw(nullptr, nullptr, nullptr), 0);
        object->Release();
    }

    ITexture* Back() { return device->GetBackBuffer(); }

    IRenderDevice* device = nullptr;
    ITexture* background = nullptr;
    ITexture* pattern = nullptr;
};

TEST_F(RenderDraw, PointSampledSpriteAtIntegerPositionMapsTexelsOneToOne)
{
    DrawAndRelease(Sprite(pattern, 5, 3, 16, 16));
    // Opaque texels land unchanged; outside the quad the background stays.
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(PixelAt(Back(), 5 + x, 3 + y), PixelAt(pattern, x, y)) << x << "," << y;
    }
    EXPECT_EQ(PixelAt(Back(), 4, 3), PixelAt(background, 4, 3));
    EXPECT_EQ(PixelAt(Back(), 21, 3), PixelAt(background, 21, 3));
    EXPECT_EQ(PixelAt(Back(), 5, 19), PixelAt(background, 5, 19));
}

TEST_F(RenderDraw, BilinearAtTexelCentresEqualsPointSampling)
{
    ISpriteObject* sprite = Sprite(pattern, 5, 3, 16, 16);
    sprite->SetLinearFilter(1);
    DrawAndRelease(sprite);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) ASSERT_EQ(PixelAt(Back(), 5 + x, 3 + y), PixelAt(pattern, x, y));
    }
}

TEST_F(RenderDraw, AdjacentQuadsNeitherOverlapNorLeaveGaps)
{
    // Additive half-strength quads: a pixel drawn twice would be brighter.
    device->ClearTexture(Back(), &kWhite[0]);
    const uint32_t black = 0xFF000000;
    device->ClearTexture(Back(), &black);
    IDrawObject* quads = device->CreateColorObject(1);
    quads->SetBlendMode(2);
    const uint32_t grey[4] = {0x80FFFFFF, 0x80FFFFFF, 0x80FFFFFF, 0x80FFFFFF};
    quads->BeginInstances();
    const float edges[] = {0.0f, 7.3f, 13.5f, 20.25f, 31.0f, 48.0f};
    for (int i = 0; i + 1 < 6; ++i) {
        for (int j = 0; j < 2; ++j) {
            Vector4D corners[4];
            PixelQuad(kW, kH, edges[i], j * 10.6f, edges[i + 1] - edges[i], 10.6f, corners);
            quads->AddColorInstance(corners, grey);
        }
    }
    quads->EndInstances();
    DrawAndRelease(quads);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const uint32_t expected = y < 21 ? 0xFF808080u : black;  // rows whose centre is below 21.2
            ASSERT_EQ(PixelAt(Back(), x, y), expected) << x << "," << y;
        }
    }
}

TEST_F(RenderDraw, ColourQuadsAndCornerColours)
{
    IDrawObject* flat = device->CreateColorObject(1);
    const uint32_t half[4] = {0x80FF4020, 0x80FF4020, 0x80FF4020, 0x80FF4020};
    Vector4D corners[4];
    PixelQuad(kW, kH, 2.5f, 2.5f, 20, 12, corners);
    flat->BeginInstances();
    flat->AddColorInstance(corners, half);
    flat->EndInstances();
    DrawAndRelease(flat);

    IDrawObject* gouraud = device->CreateColorObject(1);
    const uint32_t corners4[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0x40FFFFFF};
    PixelQuad(kW, kH, 20, 10, 26, 20, corners);
    gouraud->BeginInstances();
    gouraud->AddColorInstance(corners, corners4);
    gouraud->EndInstances();
    DrawAndRelease(gouraud);
    ExpectGolden("colour_quads", Back());
}

TEST_F(RenderDraw, TexturedQuadModulatedByCornerColours)
{
    const uint32_t colours[4] = {0xFFFFFFFF, 0xFF00FFFF, 0xFFFFFF00, 0x80FF00FF};
    DrawAndRelease(Sprite(pattern, 4, 4, 40, 24, colours));
    ExpectGolden("textured_corner_colours", Back());
}

TEST_F(RenderDraw, MagnifiedPointAndBilinearSampling)
{
    ISpriteObject* point = Sprite(pattern, 0, 0, 24, 32);
    DrawAndRelease(point);
    ISpriteObject* linear = Sprite(pattern, 24, 0, 24, 32);
    linear->SetLinearFilter(1);
    DrawAndRelease(linear);
    ExpectGolden("sampling_point_bilinear", Back());
}

TEST_F(RenderDraw, PerspectiveCorrectTextureCoordinates)
{
    // A trapezoid whose far (top) edge has w = 3: the texture's rows crowd
    // towards the top as in a floor seen at an angle.
    ISpriteObject* sprite = device->CreateSpriteObject(pattern, 1, 1, 1);
    sprite->SetLinearFilter(1);
    const float topW = 3.0f;
    Vector4D corners[4] = {Vector4D(-0.4f * topW, 0.9f * topW, 0.5f * topW, topW),
                           Vector4D(0.4f * topW, 0.9f * topW, 0.5f * topW, topW),
                           Vector4D(-0.95f, -0.95f, 0.1f, 1.0f), Vector4D(0.95f, -0.95f, 0.1f, 1.0f)};
    Vector2D uvs[4];
    RenderTest::FullUVs(uvs);
    sprite->AddInstance(corners, kWhite, uvs);
    DrawAndRelease(sprite);
    ExpectGolden("projected_quad", Back());
}

TEST_F(RenderDraw, EachBlendMode)
{
    struct SCase {
        int mode;
        const char* name;
    };
    const SCase cases[] = {{0, "blend_opaque"},   {1, "blend_alpha"},    {2, "blend_add"},
                           {3, "blend_subtract"}, {4, "blend_multiply"}, {5, "blend_screen"}};
    const uint32_t colours[4] = {0xFFFFFFFF, 0xC0FFFFFF, 0xFFFFFFFF, 0x60FFFFFF};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        device->CopyTexture(background, Back(), 0);
        ISpriteObject* sprite = Sprite(pattern, 4, 2, 40, 28, colours);
        sprite->SetBlendMode(c.mode);
        DrawAndRelease(sprite);
        ExpectGolden(c.name, Back());
    }
}

TEST_F(RenderDraw, UnknownBlendModesBlendAsAlpha)
{
    ISpriteObject* alpha = Sprite(pattern, 4, 2, 40, 28);
    DrawAndRelease(alpha);
    const std::vector<uint8_t> expected = RenderTest::PixelsOf(Back());
    device->CopyTexture(background, Back(), 0);
    ISpriteObject* odd = Sprite(pattern, 4, 2, 40, 28);
    odd->SetBlendMode(17);
    DrawAndRelease(odd);
    EXPECT_EQ(RenderTest::PixelsOf(Back()), expected);
}

TEST_F(RenderDraw, MaskCoverageAndInverseAlpha)
{
    // The mask: a horizontal alpha ramp drawn with its own quad.
    ITexture* ramp =
        RenderTest::MakeTexture(*device, 8, 1, [](int x, int) { return 0x00FFFFFFu | ((x * 36u) << 24); });
    IMaskObject* mask = device->CreateMaskObject(ramp, 6);
    Vector4D corners[4];
    Vector2D uvs[4];
    PixelQuad(kW, kH, 0, 0, kW, kH, corners);
    RenderTest::FullUVs(uvs);
    mask->AddInstance(corners, kWhite, uvs);
    const int32_t size[2] = {kW, kH};
    mask->SetTargetSize(size);
    mask->Draw(nullptr, nullptr, nullptr);

    ISpriteObject* sprite = Sprite(pattern, 4, 2, 40, 14);
    sprite->SetMask(mask);
    DrawAndRelease(sprite);
    mask->SetInverseAlpha(1);
    ISpriteObject* inverse = Sprite(pattern, 4, 16, 40, 14);
    inverse->SetMask(mask);
    DrawAndRelease(inverse);
    ExpectGolden("mask", Back());

    // Coverage is alpha times the grey level, or alpha alone when diffuse-only.
    const uint32_t halfGrey[4] = {0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080};
    IMaskObject* grey = device->CreateMaskObject(nullptr, 6);
    grey->AddColorInstance(corners, halfGrey);
    const uint32_t white = 0xFFFFFFFF, black = 0xFF000000;
    for (int diffuseOnly = 0; diffuseOnly < 2; ++diffuseOnly) {
        SCOPED_TRACE(diffuseOnly);
        grey->SetDiffuseOnly(diffuseOnly);
        grey->Draw(nullptr, nullptr, nullptr);
        device->ClearTexture(Back(), &black);
        IDrawObject* fill = device->CreateColorObject(1);
        const uint32_t whites[4] = {white, white, white, white};
        fill->AddColorInstance(corners, whites);
        fill->SetMask(grey);
        DrawAndRelease(fill);
        EXPECT_EQ(PixelAt(Back(), 5, 5) & 0xFF, diffuseOnly ? 255u : 128u);
    }
    grey->Release();
    mask->Release();
    ramp->Release();
}

TEST_F(RenderDraw, RuleTransition)
{
    ITexture* rule = RenderTest::MakeTexture(*device, 16, 16, [](int x, int y) {
        const uint32_t grey = static_cast<uint32_t>((x + y) * 8);
        return 0xFF000000u | grey | (grey << 8) | (grey << 16);
    });
    ISpriteObject* sprite = Sprite(pattern, 4, 2, 40, 28);
    ASSERT_EQ(sprite->SetTransitionTexture(rule), 0);
    sprite->SetTransition(0, 1, 0.5f, 0.2f);
    DrawAndRelease(sprite);
    ExpectGolden("transition", Back());

    // At 0 nothing shows, at 1 everything does, exactly as without a rule.
    const std::vector<uint8_t> untouched = RenderTest::PixelsOf(background);
    device->CopyTexture(background, Back(), 0);
    ISpriteObject* hidden = Sprite(pattern, 4, 2, 40, 28);
    hidden->SetTransitionTexture(rule);
    hidden->SetTransition(0, 1, 0.0f, 0.0f);
    DrawAndRelease(hidden);
    EXPECT_EQ(RenderTest::PixelsOf(Back()), untouched);

    DrawAndRelease(Sprite(pattern, 4, 2, 40, 28));
    const std::vector<uint8_t> plain = RenderTest::PixelsOf(Back());
    device->CopyTexture(background, Back(), 0);
    ISpriteObject* shown = Sprite(pattern, 4, 2, 40, 28);
    shown->SetTransitionTexture(rule);
    shown->SetTransition(0, 1, 1.0f, 0.3f);
    DrawAndRelease(shown);
    EXPECT_EQ(RenderTest::PixelsOf(Back()), plain);
    rule->Release();
}

TEST_F(RenderDraw, OrderedDither)
{
    ITexture* dither = device->GetDitherTexture();
    IDrawObject* fade = device->CreateColorObject(1);
    const uint32_t colours[4] = {0x00FFFFFF, 0xFFFFFFFF, 0x00FFFFFF, 0xFFFFFFFF};
    Vector4D corners[4];
    PixelQuad(kW, kH, 0, 0, kW, kH, corners);
    fade->AddColorInstance(corners, colours);
    fade->SetDither(dither, Vector2D(2, 1));
    DrawAndRelease(fade);
    ExpectGolden("dither", Back());
    dither->Release();
}

TEST_F(RenderDraw, ShadowKindDrawsTheTextureAlphaInTheColour)
{
    ISpriteObject* shadow = device->CreateSpriteObject(pattern, 6, 1, 1);
    const uint32_t colours[4] = {0xC0000000, 0xC0000000, 0xC0000000, 0xC0000000};
    Vector4D corners[4];
    Vector2D uvs[4];
    PixelQuad(kW, kH, 10, 4, 16, 16, corners);
    RenderTest::FullUVs(uvs);
    shadow->AddInstance(corners, colours, uvs);
    DrawAndRelease(shadow);
    // Opaque texels give 0xC0 black over the background.
    const uint32_t bg = PixelAt(background, 10, 4);
    const uint32_t got = PixelAt(Back(), 10, 4);
    EXPECT_EQ(got & 0xFF, ((bg & 0xFF) * 63 + 127) / 255);
}

TEST_F(RenderDraw, DrawArgumentsAndDrawRect)
{
    ISpriteObject* sprite = Sprite(pattern, 0, 0, 16, 16);
    const Vector2D offset(20, 10);
    const float mul[4] = {1.0f, 0.5f, 0.5f, 1.0f};
    const float scale = 1.0f;
    const float rect[4] = {24, 0, 8, 32};
    sprite->SetDrawRect(rect);
    EXPECT_EQ(sprite->Draw(&offset, mul, &scale), 0);
    sprite->Release();
    EXPECT_EQ(PixelAt(Back(), 23, 12), PixelAt(background, 23, 12));  // clipped by the rectangle
    EXPECT_EQ(PixelAt(Back(), 32, 12), PixelAt(background, 32, 12));
    const uint32_t texel = PixelAt(pattern, 4, 2);
    const uint32_t got = PixelAt(Back(), 24, 12);
    EXPECT_EQ(got & 0xFF, texel & 0xFF);
    EXPECT_EQ((got >> 8) & 0xFF, (((texel >> 8) & 0xFF) * 128 + 127) / 255);
}

TEST_F(RenderDraw, UVOffsetWrapsTheTexture)
{
    ISpriteObject* sprite = Sprite(pattern, 0, 0, 16, 16);
    const Vector2D offset(0.25f, 1.5f);
    sprite->SetUVOffset(&offset);
    DrawAndRelease(sprite);
    EXPECT_EQ(PixelAt(Back(), 0, 0), PixelAt(pattern, 4, 8));
    EXPECT_EQ(PixelAt(Back(), 12, 0), PixelAt(pattern, 0, 8));
}

TEST_F(RenderDraw, RenderTargetsAndSamplingTheBoundTarget)
{
    ITexture* surface = device->CreateNamedRenderTexture("suf://stage", 16, 16, 2, 0, 0, 0);
    ASSERT_EQ(device->SetRenderTarget(surface), 0);
    const uint32_t blue = 0xFFFF0000;
    device->Clear(1, &blue);
    // A sprite showing the target it draws into reads it as before the draw.
    ITexture* same = device->LoadTexture("suf://stage", 0, nullptr);
    ISpriteObject* feedback = device->CreateSpriteObject(same, 1, 1, 1);
    Vector4D corners[4];
    Vector2D uvs[4];
    PixelQuad(16, 16, 8, 0, 8, 16, corners);
    RenderTest::FullUVs(uvs);
    feedback->AddInstance(corners, kWhite, uvs);
    DrawAndRelease(feedback);
    EXPECT_EQ(PixelAt(surface, 12, 4), blue);
    device->SetRenderTarget(nullptr);

    ISpriteObject* onScreen = Sprite(surface, 0, 0, 16, 16);
    DrawAndRelease(onScreen);
    EXPECT_EQ(PixelAt(Back(), 3, 3), blue);
    same->Release();
    surface->Release();
}

TEST_F(RenderDraw, NonFiniteAndBehindTheEyeCornersAreHandled)
{
    ISpriteObject* sprite = device->CreateSpriteObject(pattern, 1, 1, 1);
    Vector2D uvs[4];
    RenderTest::FullUVs(uvs);
    const float nan = std::nanf("");
    Vector4D broken[4] = {Vector4D(nan, 0, 0, 1), Vector4D(1, 1, 0, 1), Vector4D(0, 0, 0, 1),
                          Vector4D(1, 0, 0, 1)};
    sprite->AddInstance(broken, kWhite, uvs);
    // Two corners behind the eye: the quad is clipped at w > 0.
    Vector4D crossing[4] = {Vector4D(-1, 1, 0, -1), Vector4D(1, 1, 0, -1), Vector4D(-1, -1, 0, 1),
                            Vector4D(1, -1, 0, 1)};
    sprite->AddInstance(crossing, kWhite, uvs);
    Vector4D huge[4] = {Vector4D(-1e30f, 1e30f, 0, 1e-30f), Vector4D(1e30f, 1e30f, 0, 1),
                        Vector4D(-1, -1, 0, 1), Vector4D(1, -1, 0, 1)};
    sprite->AddInstance(huge, kWhite, uvs);
    DrawAndRelease(sprite);
    ExpectGolden("clipped_corners", Back());
}

TEST_F(RenderDraw, Lines)
{
    ILineObject* lines = device->CreateLineObject(6);  // three lines
    const Matrix4x4 toClip = Matrix4x4::Scaling(2.0f / kW, -2.0f / kH, 1) * Matrix4x4::Translation(-1, 1, 0);
    lines->Begin();
    lines->AddLine(toClip, Vector4D(2.5f, 2.5f, 0, 1), 0xFF0000FF, Vector4D(45.5f, 2.5f, 0, 1), 0xFF00FF00);
    lines->AddLine(toClip, Vector4D(2.5f, 5.5f, 0, 1), 0xFFFFFFFF, Vector4D(40.5f, 29.5f, 0, 1), 0x00FFFFFF);
    lines->AddLine(toClip, Vector4D(30.5f, 28.5f, 0, 1), 0xFFFF00FF, Vector4D(30.5f, 8.5f, 0, 1), 0xFFFF00FF);
    lines->AddLine(toClip, Vector4D(std::nanf(""), 0, 0, 1), 0xFFFFFFFF, Vector4D(1, 1, 0, 1), 0xFFFFFFFF);
    lines->AddLine(toClip, Vector4D(0, 0, 0, 1), 0xFFFFFFFF, Vector4D(47, 31, 0, 1),
                   0xFFFFFFFF);  // beyond capacity
    lines->End();
    EXPECT_EQ(lines->Draw(), 0);
    lines->Release();
    EXPECT_GE(PixelAt(Back(), 2, 2) & 0xFF, 0xF0u);                   // red end
    EXPECT_EQ(PixelAt(Back(), 47, 31), PixelAt(background, 47, 31));  // the fourth line was refused
    EXPECT_EQ(PixelAt(Back(), 2, 1), PixelAt(background, 2, 1));
    EXPECT_EQ(PixelAt(Back(), 2, 3), PixelAt(background, 2, 3));
    ExpectGolden("lines", Back());
}

TEST_F(RenderDraw, ParticleQuadsAndStrips)
{
    IParticleBatch* batch = device->CreateParticleBatch(4, pattern);
    batch->Begin(1, 1);
    const uint8_t red[4] = {255, 128, 128, 255};
    const float rect[4] = {0, 0, 16, 16};
    batch->AddQuad(Matrix4x4::Translation(12, 10, 0), Vector2D(16, 16), red, rect);
    const uint8_t white[4] = {255, 255, 255, 200};
    batch->AddQuad(Matrix4x4::RotationZ(30) * Matrix4x4::Translation(34, 20, 0), Vector2D(14, 10), white,
                   rect);
    const uint32_t base = batch->GetVertexCount();
    SParticleVertex strip[4] = {{{2, 28, 0}, {255, 255, 0, 255}, {0, 0}},
                                {{46, 26, 0}, {0, 255, 255, 255}, {1, 0}},
                                {{2, 31, 0}, {255, 255, 0, 255}, {0, 1}},
                                {{46, 31, 0}, {0, 255, 255, 255}, {1, 1}}};
    batch->AddVertices(strip, 4);
    const uint16_t indices[9] = {static_cast<uint16_t>(base),
                                 static_cast<uint16_t>(base + 1),
                                 static_cast<uint16_t>(base + 2),
                                 static_cast<uint16_t>(base + 1),
                                 static_cast<uint16_t>(base + 3),
                                 static_cast<uint16_t>(base + 2),
                                 0,
                                 1,
                                 999};
    batch->AddIndices(indices, 9);
    batch->End();
    batch->SetColorMode(4);
    batch->DrawWithMatrix(Matrix4x4::Scaling(2.0f / kW, -2.0f / kH, 1) * Matrix4x4::Translation(-1, 1, 0));
    batch->Release();
    ExpectGolden("particles", Back());
}

// Draws are queued and run together; whatever happens to their textures
// and masks afterwards must not change what they drew.
TEST_F(RenderDraw, DrawsSeeTheirInputsAsTheyWereAtDrawTime)
{
    constexpr uint32_t red = 0xFF0000FF, green = 0xFF00FF00;
    ITexture* texture = RenderTest::MakeTexture(*device, 4, 4, [](int, int) { return red; });
    ISpriteObject* first = Sprite(texture, 0, 0, 4, 4);
    first->Draw(nullptr, nullptr, nullptr);
    texture->Lock(6, 0);
    for (int i = 0; i < 16; ++i) std::memcpy(texture->GetData() + i * 4, &green, 4);
    texture->Unlock();
    const Vector2D right(4, 0);
    first->Draw(&right, nullptr, nullptr);  // now green, further right
    first->Release();

    // A texture and its sprite released right after the draw.
    ITexture* temporary = RenderTest::MakeTexture(*device, 2, 2, [](int, int) { return green; });
    ISpriteObject* second = Sprite(temporary, 10, 0, 2, 2);
    temporary->Release();
    second->Draw(nullptr, nullptr, nullptr);
    second->Release();

    // A mask redrawn empty after the masked draw.
    IMaskObject* mask = device->CreateMaskObject(nullptr, 6);
    Vector4D corners[4];
    PixelQuad(kW, kH, 0, 0, kW, kH, corners);
    mask->AddColorInstance(corners, kWhite);
    mask->Draw(nullptr, nullptr, nullptr);
    ITexture* white = device->GetDefaultTexture();
    ISpriteObject* masked = Sprite(white, 20, 0, 4, 4);
    masked->SetMask(mask);
    masked->Draw(nullptr, nullptr, nullptr);
    mask->BeginInstances();
    mask->EndInstances();
    mask->Draw(nullptr, nullptr, nullptr);
    masked->Release();
    mask->Release();
    white->Release();

    EXPECT_EQ(PixelAt(Back(), 1, 1), red);
    EXPECT_EQ(PixelAt(Back(), 5, 1), green);
    EXPECT_EQ(PixelAt(Back(), 10, 1), green);
    EXPECT_EQ(PixelAt(Back(), 21, 1), 0xFFFFFFFFu);
    texture->Release();
}

TEST_F(RenderDraw, DebugTextIsDrawnLiterally)
{
    const int pos[2] = {1, 1};
    const uint8_t yellow[4] = {255, 255, 0, 255};
    EXPECT_EQ(device->DrawText(pos, yellow, "appFont", "%d A\xC3\xA9"), 0);
    EXPECT_LT(device->DrawText(nullptr, yellow, "appFont", "x"), 0);
    ExpectGolden("debug_text", Back());
}

TEST(RenderThreads, OneThreadAndAllThreadsGiveTheSameBytes)
{
    auto render = [](int threads) {
        IRenderDevice* device = CreateCpuRenderDevice(320, 200, nullptr, nullptr);
        SetRenderThreadsForTests(device, threads);
        device->BeginScene();
        const uint32_t grey = 0xFF404040;
        device->Clear(1, &grey);
        ITexture* pattern = RenderTest::MakePattern(*device);
        ISpriteObject* sprite = device->CreateSpriteObject(pattern, 1, 1, 1);
        sprite->SetLinearFilter(1);
        Vector2D uvs[4];
        RenderTest::FullUVs(uvs);
        for (int i = 0; i < 12; ++i) {
            const float a = static_cast<float>(i) * 0.5f;
            const float w = 1.0f + 0.2f * static_cast<float>(i % 3);
            Vector4D corners[4];
            for (int k = 0; k < 4; ++k) {
                const float x = ((k & 1) ? 0.6f : -0.6f), y = ((k & 2) ? -0.6f : 0.6f);
                const float rx = x * std::cos(a) - y * std::sin(a), ry = x * std::sin(a) + y * std::cos(a);
                const float kw = (k < 2) ? w : 1.0f;
                corners[k] = Vector4D(rx * kw, ry * kw, 0, kw);
            }
            const uint32_t colours[4] = {0xC0FFFFFF, 0xFF80FFFF, 0xFFFF80FF, 0x80FFFF80};
            sprite->AddInstance(corners, colours, uvs);
        }
        sprite->Draw(nullptr, nullptr, nullptr);
        std::vector<uint8_t> pixels = RenderTest::PixelsOf(device->GetBackBuffer());
        sprite->Release();
        pattern->Release();
        device->Release();
        return pixels;
    };
    const std::vector<uint8_t> single = render(1);
    EXPECT_EQ(render(0), single);
    EXPECT_EQ(render(3), single);
}

constexpr int kSharedWidth = 640, kSharedHeight = 360;

// count quads of 12 to 20 pixels, each turned a little more than the last,
// across the target and down rows from y0 to y0 + rows.
void AddTurnedQuads(ISpriteObject& sprite, int count, float y0, float rows)
{
    Vector2D uvs[4];
    RenderTest::FullUVs(uvs);
    for (int i = 0; i < count; ++i) {
        const float cx = 20.0f + static_cast<float>((i * 37) % 600);
        const float cy = y0 + std::fmod(static_cast<float>(i) * 7.3f, rows);
        const float a = static_cast<float>(i) * 0.21f, half = 6.0f + static_cast<float>(i % 5);
        Vector4D corners[4];
        for (int k = 0; k < 4; ++k) {
            const float x = (k & 1) ? half : -half, y = (k & 2) ? half : -half;
            const float px = cx + x * std::cos(a) - y * std::sin(a);
            const float py = cy + x * std::sin(a) + y * std::cos(a);
            corners[k] =
                Vector4D(px / (kSharedWidth / 2.0f) - 1.0f, 1.0f - py / (kSharedHeight / 2.0f), 0, 1);
        }
        const uint32_t colours[4] = {0xC0FFFFFF, 0xFF80FFFF, 0xFFFF80FF, 0x80FFFF80};
        sprite.AddInstance(corners, colours, uvs);
    }
}

// A sprite of texture over the whole bound target, turned by degrees and
// scaled, drawn with filter and one effect set by effect.
void DrawPicture(IRenderDevice& device, ITexture* texture, float degrees, float scale,
                 void (*effect)(ISpriteObject&))
{
    ISpriteObject* sprite = device.CreateSpriteObject(texture, 1, 1, 1);
    sprite->SetLinearFilter(1);
    if (effect) effect(*sprite);
    Vector2D uvs[4];
    RenderTest::FullUVs(uvs);
    const float a = degrees * 3.14159265f / 180.0f;
    Vector4D corners[4];
    for (int k = 0; k < 4; ++k) {
        const float x = (k & 1) ? scale : -scale, y = (k & 2) ? -scale : scale;
        corners[k] = Vector4D(x * std::cos(a) - y * std::sin(a), x * std::sin(a) + y * std::cos(a), 0, 1);
    }
    const uint32_t colours[4] = {0xFFFFFFFF, 0xE0FFFFFF, 0xFFFFE0FF, 0xC0FFFFFF};
    sprite->AddInstance(corners, colours, uvs);
    sprite->Draw(nullptr, nullptr, nullptr);
    sprite->Release();
}

// Beside the bands of a queue, the threads share a draw of many quads (its
// triangles set up in runs), a queue of few rows (cut into thin bands) and
// copies of a whole target (their rows). Each scene gives the bytes of one
// thread with any number. The queues of several targets are sealed and run
// as one job: a target drawn, read by the draws into another, then drawn
// again; copies and effects between the draws; queues of one target that
// run band by band as one step of the threads; queues sealed while the
// worker threads draw join their job as further steps; debug text queued
// with the draws. Each scene also gives the bytes of queues run only by the
// flush, of queues run at once, when the target changes, and of debug text
// drawn at once after the queued draws.
TEST(RenderThreads, SharedSetUpThinBandsAndCopiesGiveTheBytesOfOneThread)
{
    using Scene = void (*)(IRenderDevice&, ITexture * pattern);
    const struct {
        const char* name;
        Scene draw;
        bool joinsParts = false;  // on 8 threads, a part joins an earlier part's step
        // On 8 threads, queues sealed while the workers draw join their job.
        bool appendsSteps = false;
    } scenes[] = {
        {"a draw of many quads",
         [](IRenderDevice& device, ITexture* pattern) {
             ISpriteObject* sprite = device.CreateSpriteObject(pattern, 1, 1, 1);
             sprite->SetLinearFilter(1);
             AddTurnedQuads(*sprite, 700, 10.0f, 340.0f);
             sprite->Draw(nullptr, nullptr, nullptr);
             sprite->Release();
         }},
        {"a queue of few rows",
         [](IRenderDevice& device, ITexture* pattern) {
             ISpriteObject* sprite = device.CreateSpriteObject(pattern, 1, 1, 1);
             sprite->SetLinearFilter(1);
             AddTurnedQuads(*sprite, 300, 300.0f, 30.0f);
             sprite->Draw(nullptr, nullptr, nullptr);
             sprite->Release();
         }},
        {"copies of a whole target",
         [](IRenderDevice& device, ITexture* pattern) {
             ISpriteObject* sprite = device.CreateSpriteObject(pattern, 1, 1, 1);
             AddTurnedQuads(*sprite, 200, 10.0f, 340.0f);
             sprite->Draw(nullptr, nullptr, nullptr);
             ITexture* copy = device.CreateRenderTexture(kSharedWidth, kSharedHeight, 0, 0, 0, 0);
             device.CopyRenderTarget(nullptr, copy, 0);
             const int32_t from[4] = {0, 0, kSharedWidth / 2, kSharedHeight},
                           to[4] = {kSharedWidth / 2, 0, kSharedWidth / 2, kSharedHeight};
             device.CopyTextureRect(copy, from, device.GetBackBuffer(), to);
             // Within one texture the rows overlap: copied one after another.
             const int32_t upper[4] = {0, 0, kSharedWidth, 300}, lower[4] = {0, 40, kSharedWidth, 300};
             device.CopyTextureRect(device.GetBackBuffer(), upper, device.GetBackBuffer(), lower);
             sprite->Release();
             copy->Release();
         }},
        {"targets drawn, read by other targets' draws and drawn again",
         [](IRenderDevice& device, ITexture* pattern) {
             ITexture* small = device.CreateRenderTexture(320, 180, 0, 0, 0, 0);
             ITexture* large = device.CreateRenderTexture(kSharedWidth, kSharedHeight, 0, 0, 0, 0);
             const uint32_t blue = 0xFF802010, clear = 0;
             device.SetRenderTarget(small);
             device.Clear(1, &blue);
             ISpriteObject* sprite = device.CreateSpriteObject(pattern, 1, 1, 1);
             AddTurnedQuads(*sprite, 150, 10.0f, 340.0f);
             sprite->Draw(nullptr, nullptr, nullptr);
             device.SetRenderTarget(large);
             device.Clear(1, &clear);
             DrawPicture(device, small, 20.0f, 0.9f, nullptr);
             device.SetRenderTarget(nullptr);
             DrawPicture(device, large, -10.0f, 1.1f, nullptr);
             // The small target changes after the large one has read it.
             device.SetRenderTarget(small);
             DrawPicture(device, pattern, 45.0f, 0.7f, nullptr);
             device.SetRenderTarget(nullptr);
             DrawPicture(device, small, 5.0f, 0.5f, nullptr);
             device.SetRenderTarget(large);
             sprite->Draw(nullptr, nullptr, nullptr);
             device.SetRenderTarget(nullptr);
             DrawPicture(device, large, 0.0f, 0.4f, nullptr);
             sprite->Release();
             small->Release();
             large->Release();
         },
         false, true},
        {"copies and effects between the draws of several targets",
         [](IRenderDevice& device, ITexture* pattern) {
             ITexture* copy = device.CreateRenderTexture(kSharedWidth, kSharedHeight, 0, 0, 0, 0);
             ITexture* side = device.CreateRenderTexture(kSharedWidth, kSharedHeight, 0, 0, 0, 0);
             DrawPicture(device, pattern, 30.0f, 0.8f, nullptr);
             device.CopyRenderTarget(nullptr, copy, 0);
             DrawPicture(device, copy, 0.0f, 1.0f, [](ISpriteObject& sprite) {
                 sprite.SetRipplePower(6.0f);
                 sprite.SetRippleFrequency(9.0f);
             });
             device.SetRenderTarget(side);
             DrawPicture(device, copy, 10.0f, 1.0f, [](ISpriteObject& sprite) { sprite.SetSepia(0.8f); });
             device.SetRenderTarget(nullptr);
             DrawPicture(device, side, -5.0f, 0.9f, [](ISpriteObject& sprite) {
                 sprite.SetRadialBlurCenter(Vector2D(0.4f, 0.6f));
                 sprite.SetRadialBlurPower(8.0f);
             });
             device.CopyRenderTarget(nullptr, copy, 0);
             device.SetRenderTarget(side);
             DrawPicture(device, copy, 0.0f, 1.0f, [](ISpriteObject& sprite) {
                 sprite.SetLensCenter(Vector2D(0.5f, 0.5f));
                 sprite.SetLensPower(0.6f);
                 sprite.SetLensRadius(0.4f);
             });
             device.SetRenderTarget(nullptr);
             DrawPicture(device, side, 0.0f, 0.6f, nullptr);
             copy->Release();
             side->Release();
         },
         false, true},
        {"queues of one target split by draws into others, run band by band",
         [](IRenderDevice& device, ITexture* pattern) {
             ITexture* copy = device.CreateRenderTexture(kSharedWidth, kSharedHeight, 0, 0, 0, 0);
             ITexture* side = device.CreateRenderTexture(kSharedWidth, kSharedHeight, 0, 0, 0, 0);
             DrawPicture(device, pattern, 30.0f, 0.8f, nullptr);
             // A copy the next draws read across bands: they wait for all of it.
             device.CopyRenderTarget(nullptr, copy, 0);
             DrawPicture(device, copy, 0.0f, 1.0f, [](ISpriteObject& sprite) {
                 sprite.SetRipplePower(6.0f);
                 sprite.SetRippleFrequency(9.0f);
             });
             device.SetRenderTarget(side);
             DrawPicture(device, pattern, 10.0f, 1.0f, nullptr);
             // Back to the first target, reading nothing the queues before write.
             device.SetRenderTarget(nullptr);
             ISpriteObject* sprite = device.CreateSpriteObject(pattern, 1, 1, 1);
             AddTurnedQuads(*sprite, 200, 10.0f, 340.0f);
             sprite->Draw(nullptr, nullptr, nullptr);
             device.SetRenderTarget(side);
             DrawPicture(device, pattern, -30.0f, 0.6f, nullptr);
             device.SetRenderTarget(nullptr);
             DrawPicture(device, pattern, 60.0f, 0.5f, [](ISpriteObject& sprite) { sprite.SetSepia(0.8f); });
             // Then reading a texture they wrote.
             device.SetRenderTarget(copy);
             DrawPicture(device, pattern, -45.0f, 0.9f, nullptr);
             device.SetRenderTarget(nullptr);
             DrawPicture(device, side, 5.0f, 0.7f, nullptr);
             DrawPicture(device, copy, 0.0f, 0.4f, nullptr);
             sprite->Release();
             copy->Release();
             side->Release();
         },
         true, true},
        {"debug text over the draws, across bands and overlapping",
         [](IRenderDevice& device, ITexture* pattern) {
             ITexture* side = device.CreateRenderTexture(kSharedWidth, kSharedHeight, 0, 0, 0, 0);
             DrawPicture(device, pattern, 30.0f, 0.8f, nullptr);
             const uint8_t yellow[4] = {255, 255, 0, 255}, glass[4] = {40, 200, 255, 120};
             const int top[2] = {-5, -7}, middle[2] = {30, 9}, across[2] = {36, 12};
             device.DrawText(top, yellow, nullptr, "cut off at the top");
             device.DrawText(middle, yellow, nullptr, "two lines\nof text over bands");
             device.DrawText(across, glass, nullptr, "over the first, \xC3\xA9\n\n|");
             device.SetRenderTarget(side);
             DrawPicture(device, pattern, -20.0f, 1.0f, nullptr);
             const int low[2] = {kSharedWidth - 100, kSharedHeight - 20};
             device.DrawText(low, glass, nullptr, "off the bottom right edge");
             device.SetRenderTarget(nullptr);
             DrawPicture(device, side, 0.0f, 0.5f, nullptr);
             device.DrawText(middle, glass, nullptr, "after the target");
             side->Release();
         },
         false, true},
    };
    for (const auto& scene : scenes) {
        SCOPED_TRACE(scene.name);
        auto render = [&](int threads) {
            IRenderDevice* device = CreateCpuRenderDevice(kSharedWidth, kSharedHeight, nullptr, nullptr);
            SetRenderThreadsForTests(device, threads);
            device->BeginScene();
            const uint32_t grey = 0xFF404040;
            device->Clear(1, &grey);
            ITexture* pattern = RenderTest::MakePattern(*device);
            scene.draw(*device, pattern);
            std::vector<uint8_t> pixels = RenderTest::PixelsOf(device->GetBackBuffer());
            pattern->Release();
            device->Release();
            return pixels;
        };
        const std::vector<uint8_t> single = render(1);
        EXPECT_EQ(render(3), single);
        const int64_t appendedBefore = CRasterizer::stepsAppended();
        EXPECT_EQ(render(8), single);
        if (scene.appendsSteps) {
            EXPECT_GT(CRasterizer::stepsAppended(), appendedBefore);
        }
        CRasterizer::setQueuesStartedEarly(false);
        const int64_t joinedBefore = CRasterizer::partsJoined();
        EXPECT_EQ(render(8), single);
        CRasterizer::setQueuesStartedEarly(true);
        if (scene.joinsParts) {
            EXPECT_GT(CRasterizer::partsJoined(), joinedBefore);
        }
        CRasterizer::setQueuesSealed(false);
        const std::vector<uint8_t> unsealed = render(1);
        CRasterizer::setQueuesSealed(true);
        EXPECT_EQ(unsealed, single);
        CRasterizer::setTextQueued(false);
        const std::vector<uint8_t> textAtOnce = render(1);
        CRasterizer::setTextQueued(true);
        EXPECT_EQ(textAtOnce, single);
    }
}

}  // namespace

namespace {

// The fast paths (one texel per pixel, flat colours), with and without the
// 256-bit blenders, must give exactly the bytes of the general stages, for
// every span length and alignment.
TEST(RenderFastPaths, MatchTheGeneralStagesBitForBit)
{
    auto render = [](bool fast, bool wide) {
        CSpanPipeline::setFastPathsEnabled(fast);
        SetWideBlendEnabled(wide);
        IRenderDevice* device = CreateCpuRenderDevice(150, 70, nullptr, nullptr);
        device->BeginScene();
        ITexture* background = RenderTest::MakeTexture(*device, 150, 70, [](int x, int y) {
            return 0xFF000000u | static_cast<uint32_t>(x) | (static_cast<uint32_t>(y * 3) << 8);
        });
        ITexture* sprite = RenderTest::MakeTexture(*device, 70, 33, [](int x, int y) {
            return (static_cast<uint32_t>((x * 37 + y * 11) % 256) << 24) | 0x00406080u |
                   static_cast<uint32_t>(y);
        });
        std::vector<IDrawObject*> objects;
        Vector2D uvs[4];
        RenderTest::FullUVs(uvs);
        const uint32_t white[4] = {~0u, ~0u, ~0u, ~0u};
        const uint32_t fade[4] = {0x7F102030, 0x7F102030, 0x7F102030, 0x7F102030};
        for (int i = 0; i < 2; ++i) {
            ISpriteObject* s = device->CreateSpriteObject(i ? sprite : background, 1, 1, 1);
            s->SetLinearFilter(i);
            // Sub-rectangles mapped one texel per pixel, at whole and half
            // pixel positions, partly outside the target.
            const float texW = i ? 70.0f : 150.0f, texH = i ? 33.0f : 70.0f;
            for (int n = 1; n <= 33; n += 4) {
                Vector4D corners[4];
                const float w = static_cast<float>(n + 2 * i), h = static_cast<float>(n);
                PixelQuad(150, 70, static_cast<float>(n * 5 % 130) - 4.0f + (n % 3 == 0 ? 0.5f : 0.0f),
                          static_cast<float>(n % 40), w, h, corners);
                const float u0 = static_cast<float>(n % 7) / texW, v0 = static_cast<float>(n % 5) / texH;
                const Vector2D sub[4] = {
                    {u0, v0}, {u0 + w / texW, v0}, {u0, v0 + h / texH}, {u0 + w / texW, v0 + h / texH}};
                const uint32_t tinted[4] = {0xC080FFE0, 0xC080FFE0, 0xC080FFE0, 0xC080FFE0};
                const uint32_t shaded[4] = {0xFFFFFFFF, 0x80FFFFFF, 0xFF00FF00, 0xFFFFFFFF};
                s->AddInstance(corners, white, uvs);
                s->AddInstance(corners, white, sub);
                for (Vector4D& corner : corners) corner.y -= 6.0f / 70.0f * 2.0f;  // 6 pixels down
                s->AddInstance(corners, n % 2 ? tinted : shaded, sub);
            }
            // Scaled and turned: the bilinear footprint leaves the texture
            // on some spans and not on others.
            for (int turn = 1; turn <= 3; ++turn) {
                const float a = 0.4f * static_cast<float>(turn), half = 0.3f * static_cast<float>(turn);
                Vector4D corners[4];
                for (int k = 0; k < 4; ++k) {
                    const float x = (k & 1) ? half : -half, y = (k & 2) ? -half : half;
                    corners[k] =
                        Vector4D(x * std::cos(a) - y * std::sin(a), x * std::sin(a) + y * std::cos(a), 0, 1);
                }
                const uint32_t tinted[4] = {0xE0FFC0A0, 0xE0FFC0A0, 0xE0FFC0A0, 0xE0FFC0A0};
                s->AddInstance(corners, turn == 2 ? tinted : white, uvs);
            }
            objects.push_back(s);
        }
        // Turned and scaled with the texture repeated: the footprints at the
        // texture's edges wrap around.
        ISpriteObject* wrapped = device->CreateSpriteObject(sprite, 1, 1, 1);
        wrapped->SetLinearFilter(1);
        const Vector2D offset(0.3f, 0.55f);
        wrapped->SetUVOffset(&offset);
        for (int turn = 1; turn <= 2; ++turn) {
            const float a = 0.5f * static_cast<float>(turn), half = 0.35f * static_cast<float>(turn);
            Vector4D corners[4];
            for (int k = 0; k < 4; ++k) {
                const float x = (k & 1) ? half : -half, y = (k & 2) ? -half : half;
                corners[k] =
                    Vector4D(x * std::cos(a) - y * std::sin(a), x * std::sin(a) + y * std::cos(a), 0, 1);
            }
            wrapped->AddInstance(corners, white, uvs);
        }
        objects.push_back(wrapped);
        // Magnified and scrolled far with the texture repeated, as a wave
        // picture stretched over the screen: whole spans run tiles past the
        // texture, on both sides of zero, where every footprint wraps.
        ISpriteObject* scrolled = device->CreateSpriteObject(sprite, 1, 1, 1);
        scrolled->SetLinearFilter(1);
        const Vector2D far(-2.37f, 1.61f);
        scrolled->SetUVOffset(&far);
        for (int n = 0; n < 3; ++n) {
            Vector4D corners[4];
            PixelQuad(150, 70, static_cast<float>(n * 3) - 2.0f, static_cast<float>(n * 5) - 3.0f, 150, 70,
                      corners);
            const float reach = 0.4f + 1.3f * static_cast<float>(n);
            const Vector2D stretched[4] = {{0, 0}, {reach, 0}, {0, reach * 0.5f}, {reach, reach * 0.5f}};
            scrolled->AddInstance(corners, n == 1 ? fade : white, stretched);
        }
        objects.push_back(scrolled);
        // Magnified without turning, the texture clamped: spans blend along
        // one texel row pair, and reach the edge texels at every side.
        ISpriteObject* magnified = device->CreateSpriteObject(sprite, 1, 1, 1);
        magnified->SetLinearFilter(1);
        const float boxes[][4] = {{-3.0f, -2.0f, 140.0f, 66.0f},
                                  {20.25f, 7.5f, 97.0f, 41.0f},
                                  {5.0f, 3.0f, 70.0f, 33.0f},
                                  {-7.5f, -21.0f, 560.0f, 264.0f},
                                  {1.0f, 2.0f, 73.0f, 34.0f}};
        for (const auto& box : boxes) {
            Vector4D corners[4];
            PixelQuad(150, 70, box[0], box[1], box[2], box[3], corners);
            magnified->AddInstance(corners, box[2] == 97.0f ? fade : white, uvs);
        }
        objects.push_back(magnified);
        // Masked sprites, one texel per pixel and turned, under a mask
        // narrower and shorter than the target (pixels beyond it have no
        // coverage, or all of it when inverted).
        ITexture* ramp = RenderTest::MakeTexture(*device, 16, 4, [](int x, int y) {
            return 0x00FFFFFFu | (static_cast<uint32_t>(x * 17 + y * 5) << 24);
        });
        std::vector<IMaskObject*> masks;
        for (int inverse = 0; inverse < 2; ++inverse) {
            IMaskObject* mask = device->CreateMaskObject(ramp, 6);
            Vector4D maskCorners[4];
            PixelQuad(100, 50, 0, 0, 100, 50, maskCorners);
            mask->AddInstance(maskCorners, white, uvs);
            const int32_t maskSize[2] = {100, 50};
            mask->SetTargetSize(maskSize);
            mask->SetInverseAlpha(inverse);
            mask->Draw(nullptr, nullptr, nullptr);
            masks.push_back(mask);
            ISpriteObject* masked = device->CreateSpriteObject(sprite, 1, 1, 1);
            masked->SetLinearFilter(inverse);
            Vector4D corners[4];
            PixelQuad(150, 70, 60.0f + 0.5f * static_cast<float>(inverse), 30.0f, 70, 33, corners);
            const uint32_t tinted[4] = {0xC080FFE0, 0xC080FFE0, 0xC080FFE0, 0xC080FFE0};
            masked->AddInstance(corners, inverse ? tinted : white, uvs);
            for (int k = 0; k < 4; ++k) {
                const float x = (k & 1) ? 0.5f : -0.5f, y = (k & 2) ? -0.5f : 0.5f;
                corners[k] = Vector4D(x * 0.9f - y * 0.4f, x * 0.4f + y * 0.9f, 0, 1);
            }
            masked->AddInstance(corners, white, uvs);
            masked->SetMask(mask);
            objects.push_back(masked);
        }
        IDrawObject* colour = device->CreateColorObject(1);
        for (int n : {1, 9, 17, 25, 33, 63, 64, 65, 129}) {
            Vector4D corners[4];
            PixelQuad(150, 70, static_cast<float>(n % 20), 3.0f, static_cast<float>(n), 60.0f, corners);
            colour->AddColorInstance(corners, fade);
        }
        // Interpolated corner colours, opaque and partly clear, wide and as
        // thin as the quads of lines.
        const uint32_t opaqueRamp[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF808080};
        const uint32_t clearRamp[4] = {0xFF2040FF, 0x10FFFFFF, 0x80FF0000, 0x00000000};
        for (int n : {1, 2, 7, 64, 65, 140}) {
            Vector4D corners[4];
            PixelQuad(150, 70, static_cast<float>(n % 9) + 0.25f, 1.5f + static_cast<float>(n % 5),
                      static_cast<float>(n), 40.0f, corners);
            corners[1].y -= 0.3f;  // not axis-aligned: the colours step across and down
            colour->AddColorInstance(corners, n % 2 ? opaqueRamp : clearRamp);
        }
        objects.push_back(colour);
        // Opaque first, then alpha-blended a little further on, so both show;
        // the picture after each object, since later ones cover earlier ones.
        const Vector2D further(3, 2);
        std::vector<uint8_t> pixels;
        for (IDrawObject* o : objects) {
            o->SetBlendMode(0);
            o->Draw(nullptr, nullptr, nullptr);
            o->SetBlendMode(1);
            o->Draw(&further, nullptr, nullptr);
            o->Release();
            const std::vector<uint8_t> after = RenderTest::PixelsOf(device->GetBackBuffer());
            pixels.insert(pixels.end(), after.begin(), after.end());
        }
        for (IMaskObject* mask : masks) mask->Release();
        ramp->Release();
        background->Release();
        sprite->Release();
        device->Release();
        CSpanPipeline::setFastPathsEnabled(true);
        SetWideBlendEnabled(true);
        return pixels;
    };
    const std::vector<uint8_t> general = render(false, false);
    EXPECT_EQ(render(true, false), general);
    EXPECT_EQ(render(true, true), general);
}

// A sprite at a whole-pixel position, one texel per pixel and not turned,
// samples every texel at its centre: bilinear filtering must give exactly
// the bytes of point sampling there, for every size, place (partly off the
// target too) and blend mode, over a background that shows each blend.
TEST(RenderFastPaths, BilinearAtWholePixelsIsACopy)
{
    IRenderDevice* device = CreateCpuRenderDevice(150, 70, nullptr, nullptr);
    device->BeginScene();
    ITexture* background = RenderTest::MakeTexture(*device, 150, 70, [](int px, int py) {
        return 0xFF000000u | static_cast<uint32_t>(px) | (static_cast<uint32_t>(py * 3) << 8);
    });
    auto render = [&](ITexture* texture, bool linear, int blend, int x, int y, int w, int h) {
        device->CopyTexture(background, device->GetBackBuffer(), 0);
        ISpriteObject* sprite = device->CreateSpriteObject(texture, 1, 1, 1);
        sprite->SetLinearFilter(linear ? 1 : 0);
        sprite->SetBlendMode(blend);
        Vector4D corners[4];
        PixelQuad(150, 70, static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                  static_cast<float>(h), corners);
        Vector2D uvs[4];
        RenderTest::FullUVs(uvs);
        const uint32_t tint[4] = {0xE0C0FFFF, 0xE0C0FFFF, 0xE0C0FFFF, 0xE0C0FFFF};
        sprite->AddInstance(corners, blend == kBlendAlpha ? tint : kWhite, uvs);
        sprite->Draw(nullptr, nullptr, nullptr);
        sprite->Release();
        return RenderTest::PixelsOf(device->GetBackBuffer());
    };
    const int sizes[][2] = {{1, 1}, {7, 3}, {63, 5}, {64, 9}, {65, 2}, {129, 40}, {150, 70}};
    const int places[][2] = {{0, 0}, {3, 5}, {-4, 7}, {90, -3}, {141, 66}};
    for (const auto& size : sizes) {
        ITexture* texture = RenderTest::MakeTexture(*device, size[0], size[1], [](int px, int py) {
            return (static_cast<uint32_t>((px * 37 + py * 11) % 256) << 24) | 0x00406080u |
                   static_cast<uint32_t>(py * 5 + px);
        });
        for (const auto& place : places) {
            for (int blend : {kBlendOpaque, kBlendAlpha, kBlendAdd, kBlendMultiply, kBlendScreen}) {
                EXPECT_EQ(render(texture, true, blend, place[0], place[1], size[0], size[1]),
                          render(texture, false, blend, place[0], place[1], size[0], size[1]))
                    << size[0] << "x" << size[1] << " at " << place[0] << "," << place[1] << " blend "
                    << blend;
            }
        }
        texture->Release();
    }
    background->Release();
    device->Release();
}

// A picture blended over the target skips its blocks of wholly clear texels
// without reading them. The bytes must be those of the general stages for
// spans that start anywhere in a block and end in another, at whole-pixel
// places partly off the target, tinted or not, point-sampled or bilinear,
// and again after the picture's pixels changed (a block that was clear holds
// one texel of alpha 1, at its last column and then at its first).
TEST(RenderFastPaths, ClearBlocksOfAPictureAreSkippedWithTheSameBytes)
{
    constexpr int kW = 300, kH = 40, kPictureW = 200, kPictureH = 12;
    auto render = [](bool fast) {
        CSpanPipeline::setFastPathsEnabled(fast);
        IRenderDevice* device = CreateCpuRenderDevice(kW, kH, nullptr, nullptr);
        device->BeginScene();
        ITexture* background = RenderTest::MakeTexture(*device, kW, kH, [](int x, int y) {
            return 0xFF000000u | static_cast<uint32_t>(x & 255) | (static_cast<uint32_t>(y * 5) << 8);
        });
        CTexture* picture = CTexture::Create(kPictureW, kPictureH, CTexture::EKind::Image);
        auto paint = [&](int visibleColumn) {
            uint8_t* p = picture->GetData();
            for (int y = 0; y < kPictureH; ++y) {
                for (int x = 0; x < kPictureW; ++x) {
                    const bool clear = (x / 64 + y) % 3 != 0 && !(x == visibleColumn && y == 5);
                    const uint32_t alpha = x == visibleColumn && y == 5 ? 1u : (x * 7u + y * 13u) % 256u;
                    const uint32_t c =
                        clear ? 0x00FFFFFFu : (alpha << 24) | 0x00C08040u | static_cast<uint32_t>(x);
                    std::memcpy(p + (y * kPictureW + x) * 4, &c, 4);
                }
            }
        };
        const int places[][2] = {{0, 0}, {-37, 3}, {5, 20}, {150, 30}, {101, -5}, {63, 9}};
        const uint32_t tinted[4] = {0xC080FFE0, 0xC080FFE0, 0xC080FFE0, 0xC080FFE0};
        Vector2D uvs[4];
        RenderTest::FullUVs(uvs);
        std::vector<uint8_t> pixels;
        for (int visibleColumn : {63, 128}) {
            paint(visibleColumn);
            for (const auto& place : places) {
                for (int tint = 0; tint < 2; ++tint) {
                    device->CopyTexture(background, device->GetBackBuffer(), 0);
                    ISpriteObject* sprite = device->CreateSpriteObject(picture, 1, 1, 1);
                    sprite->SetBlendMode(kBlendAlpha);
                    sprite->SetLinearFilter(place[1] % 2 == 0 ? 1 : 0);
                    Vector4D corners[4];
                    PixelQuad(kW, kH, static_cast<float>(place[0]), static_cast<float>(place[1]), kPictureW,
                              kPictureH, corners);
                    sprite->AddInstance(corners, tint ? tinted : kWhite, uvs);
                    sprite->Draw(nullptr, nullptr, nullptr);
                    sprite->Release();
                    const std::vector<uint8_t> after = RenderTest::PixelsOf(device->GetBackBuffer());
                    pixels.insert(pixels.end(), after.begin(), after.end());
                }
            }
        }
        picture->Release();
        background->Release();
        device->Release();
        CSpanPipeline::setFastPathsEnabled(true);
        return pixels;
    };
    EXPECT_EQ(render(true), render(false));
}

// The word blender over rows of every length up to three 256-bit steps and
// a tail, with runs of opaque, clear and partly clear texels that the wide
// and narrow loops skip or blend in different groupings.
TEST(RenderFastPaths, WordBlendIsTheSameWithAndWithoutWideVectors)
{
    const uint32_t kinds[][4] = {
        {0xFF102030u, 0xFFFFFFFFu, 0xFF000000u, 0xFF7F8081u},  // opaque
        {0x00102030u, 0x00FFFFFFu, 0x00000000u, 0x007F8081u},  // clear
        {0x80FF4020u, 0x01FFFFFFu, 0xFE000000u, 0x7F7F8081u},  // partly clear
    };
    for (int length = 0; length <= 29; ++length) {
        for (int pattern = 0; pattern < 6; ++pattern) {
            std::vector<uint32_t> source(static_cast<size_t>(length));
            std::vector<uint32_t> target(static_cast<size_t>(length));
            for (int i = 0; i < length; ++i) {
                const int kind = pattern < 3 ? pattern : (i / (pattern - 1)) % 3;
                source[static_cast<size_t>(i)] = kinds[kind][i % 4];
                target[static_cast<size_t>(i)] = 0x01030507u * static_cast<uint32_t>(i + 1) ^ 0x80402010u;
            }
            std::vector<uint32_t> narrow = target, wide = target;
            SetWideBlendEnabled(false);
            BlendWordsOver(reinterpret_cast<const uint8_t*>(source.data()),
                           reinterpret_cast<uint8_t*>(narrow.data()), length);
            SetWideBlendEnabled(true);
            BlendWordsOver(reinterpret_cast<const uint8_t*>(source.data()),
                           reinterpret_cast<uint8_t*>(wide.data()), length);
            for (int i = 0; i < length; ++i) {
                // The reference: per channel Div255(s a + d (255 - a)), alpha a + Div255(da (255 - a)).
                const uint32_t s = source[static_cast<size_t>(i)], d = target[static_cast<size_t>(i)];
                const uint32_t a = s >> 24;
                uint32_t expected = (a + ((d >> 24) * (255 - a) + 127) / 255) << 24;
                for (int c = 0; c < 3; ++c) {
                    const uint32_t sc = (s >> (8 * c)) & 255, dc = (d >> (8 * c)) & 255;
                    expected |= ((sc * a + dc * (255 - a) + 127) / 255) << (8 * c);
                }
                ASSERT_EQ(narrow[static_cast<size_t>(i)], expected) << "length " << length << " pixel " << i;
                ASSERT_EQ(wide[static_cast<size_t>(i)], expected) << "length " << length << " pixel " << i;
            }
        }
    }
}

// The bytes of a back buffer cleared to one colour after one colour object,
// filled by addQuads, is drawn with merged rows on or off.
template <typename AddQuads>
std::vector<uint8_t> PixelsOfColourQuads(int width, int height, int capacity, bool merged, AddQuads addQuads)
{
    CRasterizer::setMergedRowsEnabled(merged);
    IRenderDevice* device = CreateCpuRenderDevice(width, height, nullptr, nullptr);
    device->BeginScene();
    const uint32_t ground = 0xFF203040;
    device->Clear(1, &ground);
    IDrawObject* quads = device->CreateColorObject(capacity);
    quads->BeginInstances();
    addQuads(quads);
    quads->EndInstances();
    quads->Draw(nullptr, nullptr, nullptr);
    quads->Release();
    std::vector<uint8_t> pixels = RenderTest::PixelsOf(device->GetBackBuffer());
    device->Release();
    CRasterizer::setMergedRowsEnabled(true);
    return pixels;
}

// A draw whose spans replace pixels writes each pixel once, as the last span
// covering it would, walking its spans last first and keeping the columns
// already written row by row. Rows crossed by many separate quads, quads
// that overlap, touch or nest, and gradients (so that which span wins
// shows), must give the bytes of drawing every span. Drawn in one colour,
// the spans that overlap or touch are filled together. A draw of few
// triangles is worked out row by row, a larger one (the quads several times
// over) triangle by triangle: both ways must give the same bytes.
TEST(RenderReplacingDraws, SkippedSpansChangeNoByte)
{
    constexpr int kTargetW = 97, kTargetH = 37;
    auto render = [&](bool merged, bool oneColour, int copies) {
        return PixelsOfColourQuads(kTargetW, kTargetH, 64 * copies, merged, [&](IDrawObject* quads) {
            auto add = [&](float x, float y, float w, float h, uint32_t left, uint32_t right) {
                Vector4D corners[4];
                PixelQuad(kTargetW, kTargetH, x, y, w, h, corners);
                const uint32_t colours[4] = {left, right, left, right};
                const uint32_t one[4] = {0xFF3366CCu, 0xFF3366CCu, 0xFF3366CCu, 0xFF3366CCu};
                quads->AddColorInstance(corners, oneColour ? one : colours);
            };
            for (int copy = 0; copy < copies; ++copy) {
                for (int i = 0; i < 20; ++i)  // twenty separate slivers across every row
                    add(1.3f + i * 4.7f, 0.4f, 2.1f + (i % 3) * 0.45f, 36.0f, 0xFF0000FFu + (i << 8),
                        0xFFFF8000u);
                for (int i = 0; i < 12; ++i)  // over them: overlapping, touching and nested bars
                    add(i * 7.0f - 3.25f, 2.5f + i * 2.6f, 9.5f + (i % 4) * 7.0f, 5.5f, 0xFF00FF00u,
                        0xFF4000C0u + i);
                add(30.5f, 10.5f, 20.0f, 8.0f, 0xFFFFFFFFu, 0xFF000000u);
                add(35.5f, 12.5f, 6.0f, 3.0f, 0xFF808080u, 0xFF80FF80u);
            }
        });
    };
    for (const bool oneColour : {false, true}) {
        for (const int copies : {1, 4}) {
            SCOPED_TRACE(testing::Message()
                         << (oneColour ? "one colour" : "gradients") << ", " << copies << " copies");
            EXPECT_EQ(render(true, oneColour, copies), render(false, oneColour, copies));
        }
    }
}

// Bars stacked so that each overlaps the next in every row, as a thick
// line's hairlines do: each pixel's owner is found from the spans after it,
// and the first pixels of many spans are coloured together. Bars of one
// colour among gradients, gradients that keep some channels, bars owning
// one, two or many columns, on either side of those after them or on both,
// and bars wider than a span piece must give the bytes of drawing every
// span.
TEST(RenderReplacingDraws, StackedBarsDrawTheSameBytes)
{
    constexpr int kTargetW = 230, kTargetH = 23;
    struct SStack {
        const char* name;
        float step, width, narrowing;  // each bar: how far right of the one before, how wide, how much less
    };
    const SStack stacks[] = {
        {"a column or two each", 0.7f, 3.3f, 0.0f},
        {"a few columns each", 2.6f, 5.1f, 0.0f},
        {"leftwards", -1.3f, 4.2f, 0.0f},
        {"wide bars", 1.9f, 97.0f, 0.0f},
        {"wide bars leftwards", -1.9f, 97.0f, 0.0f},
        {"each inside the one before", 1.1f, 95.0f, 2.3f},
    };
    auto render = [&](const SStack& stack, bool merged) {
        return PixelsOfColourQuads(kTargetW, kTargetH, 4 * 41, merged, [&](IDrawObject* quads) {
            const float start = stack.step < 0 ? 150.0f : 2.0f;
            for (int i = 0; i < 41; ++i) {
                Vector4D corners[4];
                const float x = start + stack.step * static_cast<float>(i);
                const float width = stack.width - stack.narrowing * static_cast<float>(i) + (i % 3) * 0.37f;
                PixelQuad(kTargetW, kTargetH, x, 0.5f + (i % 4) * 0.25f, width, 21.0f, corners);
                const uint32_t left = 0xFF0080FFu + (static_cast<uint32_t>(i) << 17);
                // One colour; red and alpha kept; red, green and blue changing.
                const uint32_t right = i % 3 == 0 ? left : i % 3 == 1 ? 0xFF40F0FFu : 0xFFFF1000u + i;
                const uint32_t colours[4] = {left, right, left, right};
                quads->AddColorInstance(corners, colours);
            }
        });
    };
    for (const SStack& stack : stacks) {
        SCOPED_TRACE(stack.name);
        EXPECT_EQ(render(stack, true), render(stack, false));
    }
}

}  // namespace
