// A copy of the target into another texture (CopyRenderTarget) queues with
// the target's draws and is made band by band; the draws after it that read
// the copy run in the same bands when each reads only its own band's rows,
// else after the whole copy. Each scene is drawn so and with the copy made
// at once after the queue has run, and both the target and the copy must be
// the same bytes: the shade-mask pass, pictures drawn one texel per pixel,
// shifted by rows, between rows, scaled, copies smaller and larger than the
// target, a copy read before it is made, on one thread and on several.
#include <gtest/gtest.h>

#include <vector>

#include "Render/CRasterizer.h"
#include "RenderTestSupport.h"
#include "Vurne/TestRender.h"

using namespace Vurne;
using RenderTest::PixelQuad;

namespace {

constexpr int kW = 61;
constexpr int kH = 45;  // three bands and part of one

struct SCopyCase {
    const char* name;
    int copyW, copyH;
    float x, y, w, h;  // where the copy is drawn back
    bool linear, shaded, readBefore;
    int blend;
};

struct SScene {
    std::vector<uint8_t> target, copy;
};

class RenderQueuedCopy : public testing::Test {
protected:
    void TearDown() override { CRasterizer::setCopiesQueued(true); }

    static void Sprite(IRenderDevice& device, ITexture* texture, float x, float y, float w, float h,
                       bool linear, int blend, bool shaded)
    {
        ISpriteObject* sprite = device.CreateSpriteObject(texture, 1, 1, 1);
        Vector4D corners[4];
        Vector2D uvs[4];
        PixelQuad(kW, kH, x, y, w, h, corners);
        RenderTest::FullUVs(uvs);
        const uint32_t colours[4] = {~0u, ~0u, ~0u, ~0u};
        sprite->AddInstance(corners, colours, uvs);
        sprite->SetLinearFilter(linear ? 1 : 0);
        sprite->SetBlendMode(blend);
        if (shaded) {
            sprite->SetShadingParameter(3, 0.8f);
            sprite->SetShadingPower(0.9f);
        }
        sprite->Commit();
        sprite->Draw(nullptr, nullptr, nullptr);
        sprite->Release();
    }

    static SScene Draw(const SCopyCase& c, int threads, bool queued)
    {
        CRasterizer::setCopiesQueued(queued);
        IRenderDevice* device = CreateCpuRenderDevice(kW, kH, nullptr, nullptr);
        SetRenderThreadsForTests(device, threads);
        device->BeginScene();
        ITexture* picture = RenderTest::MakeTexture(*device, 23, 17, [](int x, int y) {
            return (static_cast<uint32_t>((x * 53 + y * 19) % 256) << 24) |
                   static_cast<uint32_t>((x * 29 + y * 3) % 256) | (static_cast<uint32_t>(y * 11) << 8) |
                   (static_cast<uint32_t>((x * y) % 256) << 16);
        });
        ITexture* target = device->CreateRenderTexture(kW, kH, 2, 0, 0, 0);
        ITexture* copy = device->CreateRenderTexture(c.copyW, c.copyH, 2, 0, 0, 0);
        const uint32_t old = 0xFF00FF00u;
        device->ClearTexture(copy, &old);
        device->SetRenderTarget(target);
        const uint32_t grey = 0xFF605040u;
        device->ClearTexture(target, &grey);
        Sprite(*device, picture, -3, 2, 70, 38, true, kBlendAlpha, false);
        if (c.readBefore) Sprite(*device, copy, 5, 7, 20, 30, false, kBlendAlpha, false);
        Sprite(*device, picture, 30, 20, 23, 17, false, kBlendAlpha, false);
        device->CopyRenderTarget(nullptr, copy, 0);
        Sprite(*device, copy, c.x, c.y, c.w, c.h, c.linear, c.blend, c.shaded);
        Sprite(*device, picture, 2, 30, 23, 17, false, kBlendAlpha, false);
        device->SetRenderTarget(nullptr);
        SScene scene{RenderTest::PixelsOf(target), RenderTest::PixelsOf(copy)};
        copy->Release();
        target->Release();
        picture->Release();
        device->Release();
        CRasterizer::setCopiesQueued(true);
        return scene;
    }
};

TEST_F(RenderQueuedCopy, GivesTheBytesOfACopyMadeAtOnce)
{
    const float w = kW, h = kH;
    const SCopyCase cases[] = {
        {"shade pass", kW, kH, 0, 0, w, h, false, true, false, kBlendAlpha},
        {"one to one, opaque", kW, kH, 0, 0, w, h, false, false, false, kBlendOpaque},
        {"one to one, bilinear", kW, kH, 0, 0, w, h, true, true, false, kBlendAlpha},
        {"columns shifted", kW, kH, 4, 0, w, h, false, false, false, kBlendAlpha},
        {"rows shifted", kW, kH, 0, 5, w, h, false, true, false, kBlendAlpha},
        {"half a row down", kW, kH, 0, 0.5f, w, h, true, false, false, kBlendAlpha},
        {"scaled", kW, kH, 3, 2, 30, 20, true, false, false, kBlendAlpha},
        {"smaller copy", 40, 20, 0, 0, 40, 20, false, true, false, kBlendAlpha},
        {"larger copy", 70, 50, 0, 0, 70, 50, false, false, false, kBlendOpaque},
        {"copy read before it is made", kW, kH, 0, 0, w, h, false, true, true, kBlendAlpha},
    };
    for (const SCopyCase& c : cases) {
        for (int threads : {1, 4}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << threads << " threads");
            const SScene atOnce = Draw(c, threads, false);
            const int64_t before = CRasterizer::copiesQueued();
            const SScene banded = Draw(c, threads, true);
            // A draw before the copy that reads it keeps the copy out of the queue.
            EXPECT_EQ(CRasterizer::copiesQueued() - before, c.readBefore ? 0 : 1);
            EXPECT_EQ(banded.copy, atOnce.copy);
            EXPECT_EQ(banded.target, atOnce.target);
        }
    }
}

}  // namespace
