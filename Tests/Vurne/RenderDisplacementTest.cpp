// A displacement map of any size is stretched over the whole target, nearest
// texel: drawing through it gives exactly the picture of a target-sized map
// that holds the stretched texels, whatever the two sizes.
#include <gtest/gtest.h>

#include <vector>

#include "Render/SpanPipeline.h"
#include "Render/WideBlend.h"
#include "RenderTestSupport.h"
#include "Vurne/IDisplacementObject.h"

using namespace Vurne;

namespace {

constexpr int kW = 48;
constexpr int kH = 32;

// Offsets that differ from texel to texel, with several strengths (alpha).
uint32_t MapTexel(int x, int y)
{
    const uint32_t r = static_cast<uint32_t>(96 + (x * 37 + y * 11) % 64);
    const uint32_t g = static_cast<uint32_t>(100 + (x * 13 + y * 29) % 56);
    const uint32_t a = static_cast<uint32_t>(255 - (x + y) % 4 * 60);
    return (a << 24) | 0x800000u | (g << 8) | r;
}

class RenderDisplacement : public testing::Test {
protected:
    void SetUp() override
    {
        device = CreateCpuRenderDevice(kW, kH, nullptr, nullptr);
        device->BeginScene();
        pattern = RenderTest::MakePattern(*device);
    }
    void TearDown() override
    {
        SafeRelease(pattern);
        SafeRelease(device);
    }

    // A map of the given size whose texel (x, y) is texelAt(x, y).
    template <class Fn>
    IDisplacementObject* MakeMap(int width, int height, Fn texelAt)
    {
        const Vector2D size(static_cast<float>(width), static_cast<float>(height));
        IDisplacementObject* map = device->CreateDisplacementObject(&size);
        ITexture* texture = map->GetTexture();
        texture->Lock(6, 0);
        uint8_t* p = texture->GetData();
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint32_t c = texelAt(x, y);
                for (int k = 0; k < 4; ++k) p[(y * width + x) * 4 + k] = static_cast<uint8_t>(c >> (8 * k));
            }
        }
        texture->Unlock();
        return map;
    }

    // The pattern scaled over most of the target (spans start away from
    // column 0), read through the map.
    std::vector<uint8_t> Draw(IDisplacementObject* map)
    {
        const uint32_t grey = 0xFF605040;
        device->Clear(1, &grey);
        ISpriteObject* sprite = device->CreateSpriteObject(pattern, 1, 1, 1);
        Vector4D corners[4];
        Vector2D uvs[4];
        RenderTest::PixelQuad(kW, kH, 3, 2, 43, 29, corners);
        RenderTest::FullUVs(uvs);
        const uint32_t colours[4] = {~0u, ~0u, ~0u, ~0u};
        sprite->AddInstance(corners, colours, uvs);
        sprite->SetLinearFilter(1);
        sprite->SetDisplacementMap(map);
        sprite->Commit();
        sprite->Draw(nullptr, nullptr, nullptr);
        sprite->Release();
        return RenderTest::PixelsOf(device->GetBackBuffer());
    }

    IRenderDevice* device = nullptr;
    ITexture* pattern = nullptr;
};

struct SMapSize {
    int width, height;
};

TEST_F(RenderDisplacement, AnyMapSizeStretchesNearestOverTheTarget)
{
    const SMapSize sizes[] = {{1, 1}, {7, 5}, {17, 13}, {kW, kH}, {kW + 1, kH - 1}, {149, 70}, {200, 3}};
    for (const SMapSize size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        IDisplacementObject* small = MakeMap(size.width, size.height, MapTexel);
        IDisplacementObject* stretched = MakeMap(
            kW, kH, [size](int x, int y) { return MapTexel(x * size.width / kW, y * size.height / kH); });
        const std::vector<uint8_t> expected = Draw(stretched);
        EXPECT_EQ(Draw(small), expected);
        small->Release();
        stretched->Release();
    }
}

// Point-sampled draws through a map have a one-pass path: it must give the
// bytes of the general stages for quads mapped one texel per pixel and
// scaled, partly off the target, with offsets that reach past the texture's
// edges, every channel value, maps of other sizes, and both blends it takes.
TEST_F(RenderDisplacement, PointSampledDrawsMatchTheGeneralStages)
{
    ITexture* picture = RenderTest::MakeTexture(*device, 100, 60, [](int x, int y) {
        return (static_cast<uint32_t>((x * 41 + y * 7) % 256) << 24) | static_cast<uint32_t>(x * 2) |
               (static_cast<uint32_t>(y * 4) << 8) | 0x300000u;
    });
    // Strong offsets (alpha 255, channels at both ends) and weak ones.
    const auto strong = [](int x, int y) -> uint32_t {
        const uint32_t r = (x * 5 + y) % 3 == 0 ? 0u : 255u, g = (x + y * 3) % 4 == 0 ? 255u : 1u;
        return 0xFF000000u | (g << 8) | r;
    };
    // Every channel value at alpha 255, with a few texels of alpha 254
    // among them (eight pixels are moved at a time, alpha 255 ones by
    // shifts: a group with one other alpha must give the same bytes).
    const auto sweep = [](int x, int y) -> uint32_t {
        const auto r = static_cast<uint32_t>((x + y * kW) % 256),
                   g = static_cast<uint32_t>((x * 3 + y * 7) % 256);
        const uint32_t a = (x * 5 + y) % 29 == 0 ? 254u : 255u;
        return (a << 24) | (g << 8) | r;
    };
    using MapTexelFn = uint32_t (*)(int, int);
    const MapTexelFn weak = MapTexel;
    struct SCase {
        float x, y, w, h;
        SMapSize map;
        MapTexelFn texelAt;
        int blend;
    };
    // One texel per pixel with the texture around the target on all sides
    // (offsets stay inside), reaching an edge (offsets clamped), and scaled.
    const SCase cases[] = {
        {-26, -14, 100, 60, {kW, kH}, weak, kBlendAlpha},
        {-26, -14, 100, 60, {kW, kH}, strong, kBlendOpaque},
        {-20, -14, 100, 60, {kW, kH}, strong, kBlendAlpha},
        {-26, -14, 100, 60, {kW, kH}, sweep, kBlendOpaque},
        {-30, -9, 100, 60, {kW, kH}, sweep, kBlendAlpha},
        {5, 3, 100, 60, {kW, kH}, strong, kBlendAlpha},
        {-9, -4, 100, 60, {7, 5}, strong, kBlendOpaque},
        {-60, -30, 100, 60, {kW + 3, kH - 1}, weak, kBlendOpaque},
        {1, 2, 45, 29, {kW, kH}, strong, kBlendAlpha},
        {1, 2, 45, 29, {kW, kH}, sweep, kBlendAlpha},
        {3, 1, 19, 11, {1, 1}, weak, kBlendAlpha},
        {0, 0, kW, kH, {200, 3}, strong, kBlendOpaque},
    };
    auto draw = [&](const SCase& c, bool fast) {
        CSpanPipeline::setFastPathsEnabled(fast);
        IDisplacementObject* map = MakeMap(c.map.width, c.map.height, c.texelAt);
        const uint32_t grey = 0x80605040;
        device->Clear(1, &grey);
        ISpriteObject* sprite = device->CreateSpriteObject(picture, 1, 1, 1);
        Vector4D corners[4];
        Vector2D uvs[4];
        RenderTest::PixelQuad(kW, kH, c.x, c.y, c.w, c.h, corners);
        RenderTest::FullUVs(uvs);
        const uint32_t colours[4] = {~0u, ~0u, ~0u, ~0u};
        sprite->AddInstance(corners, colours, uvs);
        sprite->SetBlendMode(c.blend);
        sprite->SetDisplacementMap(map);
        sprite->Commit();
        sprite->Draw(nullptr, nullptr, nullptr);
        sprite->Release();
        map->Release();
        CSpanPipeline::setFastPathsEnabled(true);
        return RenderTest::PixelsOf(device->GetBackBuffer());
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "quad at " << c.x << ", " << c.y << " size " << c.w << " x " << c.h
                                        << ", map " << c.map.width << " x " << c.map.height);
        const std::vector<uint8_t> general = draw(c, false);
        EXPECT_EQ(draw(c, true), general);
        // Eight pixels at a time where the processor allows, one at a time else.
        SetWideBlendEnabled(false);
        EXPECT_EQ(draw(c, true), general);
        SetWideBlendEnabled(true);
    }
    picture->Release();
}

}  // namespace
