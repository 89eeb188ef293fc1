// Textures of the graphics device: creation limits, named and pass
// textures, clears, copies, render-target binding, presentation, saving and
// loading through the file system.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "RenderTestSupport.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "Vurne/IDrawObject.h"
#include "Vurne/TestRender.h"

using namespace Vurne;
using RenderTest::PixelAt;

namespace {

// Gives each test its own 8 x 6 device. The present callback counts the frames and copies the
// latest one, so a test can check what was shown after Present has returned.
struct RenderTextures : testing::Test {
    void SetUp() override
    {
        device = CreateCpuRenderDevice(8, 6, nullptr, [this](const SFrameView& frame) {
            ++presented;
            // Takes pitch * height bytes, so any padding at the end of a row would be copied too;
            // the size check in the present test expects none.
            lastFrame.assign(frame.rgba, frame.rgba + frame.pitch * frame.height);
        });
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override { SafeRelease(device); }

    IRenderDevice* device = nullptr;
    int presented = 0;
    std::vector<uint8_t> lastFrame;
};

TEST(RenderDeviceCreation, RefusesEmptyOrHugeScreens)
{
    EXPECT_EQ(CreateCpuRenderDevice(0, 10, nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateCpuRenderDevice(10, -1, nullptr, nullptr), nullptr);
    // 16385 is one more than the largest side the texture cases below accept.
    EXPECT_EQ(CreateCpuRenderDevice(16385, 10, nullptr, nullptr), nullptr);
}

TEST_F(RenderTextures, TextureSizeLimits)
{
    struct SCase {
        int w, h;
        bool dynamicMade, renderMade;
    };
    // Dynamic textures may have an empty side, while render textures need at least one pixel each
    // way. A negative side or one above 16384 is refused by both.
    const SCase cases[] = {
        {4, 4, true, true},    {0, 0, true, false},    {0, 5, true, false},
        {-1, 4, false, false}, {16384, 1, true, true}, {16385, 1, false, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        ITexture* dynamic = device->CreateDynamicTexture(c.w, c.h);
        ITexture* render = device->CreateRenderTexture(c.w, c.h, 2, 0, 0, 0);
        EXPECT_EQ(dynamic != nullptr, c.dynamicMade);
        EXPECT_EQ(render != nullptr, c.renderMade);
        // Refused cases leave a null pointer here, so a plain Release call would not do.
        SafeRelease(dynamic);
        SafeRelease(render);
    }
}

TEST_F(RenderTextures, EmptyDynamicTextureCannotBeLocked)
{
    // One zero side makes the whole texture empty: the height of 7 is reported as 0 as well. The
    // UV scale is then 0, as an inverse of the size does not exist.
    ITexture* empty = device->CreateDynamicTexture(0, 7);
    EXPECT_EQ(empty->GetSize()[0], 0);
    EXPECT_EQ(empty->GetSize()[1], 0);
    EXPECT_LT(empty->Lock(6, 0), 0);
    EXPECT_EQ(empty->GetUVScale().x, 0.0f);
    empty->Release();
}

TEST_F(RenderTextures, NewTexturesAreZeroAndUVScaleIsTheInverseSize)
{
    ITexture* texture = device->CreateRenderTexture(4, 2, 2, 0, 0, 0);
    for (uint8_t byte : RenderTest::PixelsOf(texture)) EXPECT_EQ(byte, 0);
    EXPECT_EQ(texture->GetUVScale().x, 0.25f);
    EXPECT_EQ(texture->GetUVScale().y, 0.5f);
    // Four texels of 4 bytes each make a row of 16 bytes.
    EXPECT_EQ(texture->GetPitch(), 16);
    EXPECT_EQ(texture->GetKind(), 2);
    EXPECT_FALSE(texture->IsLoading());
    texture->Release();
}

TEST_F(RenderTextures, NamedRenderTexturesRebindToTheNewest)
{
    ITexture* first = device->CreateNamedRenderTexture("suf://a", 2, 2, 2, 0, 0, 0);
    ITexture* second = device->CreateNamedRenderTexture("suf://a", 3, 3, 2, 0, 0, 0);
    ITexture* found = device->LoadTexture("suf://a", 0, nullptr);
    EXPECT_EQ(found, second);
    // LoadTexture handed out the existing object with one more reference, so found and second have
    // to be released separately.
    EXPECT_EQ(second->GetRefCount(), 2);
    char name[16];
    second->GetName(name, sizeof(name));
    EXPECT_STREQ(name, "suf://a");
    // A buffer of 4 bytes takes three characters and the terminator; the name is cut, not refused.
    second->GetName(name, 4);
    EXPECT_STREQ(name, "suf");
    found->Release();
    second->Release();
    // The name mapped to the dead texture: it is gone, not restored to the older one.
    EXPECT_EQ(device->LoadTexture("suf://a", 0, nullptr), nullptr);
    // first is kept alive until after the lookup, so that the null result cannot be explained by
    // the older texture being gone too.
    first->Release();
    EXPECT_EQ(device->LoadTexture("suf://missing", 0, nullptr), nullptr);
}

TEST_F(RenderTextures, PassTexturesAreSharedWhileAlive)
{
    // The first argument tells the pass textures apart: equal calls with 0 return one object and
    // add a reference, and 1 gives another object. Each call therefore needs its own Release.
    ITexture* a = device->CreatePassRenderTexture(0, 4, 4, 2, 0, 0, 0);
    ITexture* b = device->CreatePassRenderTexture(0, 4, 4, 2, 0, 0, 0);
    ITexture* other = device->CreatePassRenderTexture(1, 4, 4, 2, 0, 0, 0);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other);
    EXPECT_EQ(a->GetRefCount(), 2);
    a->Release();
    b->Release();
    // A count of 1 shows that the device kept no reference of its own after both owners let go.
    // The address is not compared with a, because freed memory may be handed out again.
    ITexture* fresh = device->CreatePassRenderTexture(0, 4, 4, 2, 0, 0, 0);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetRefCount(), 1);
    fresh->Release();
    other->Release();
}

TEST_F(RenderTextures, ClearPresentAndCaptureThePreviousFrame)
{
    // Red sits in the lowest byte, so in memory the pixel reads FF 00 00 FF; the checks on
    // lastFrame below follow that order.
    const uint32_t red = 0xFF0000FF;
    ASSERT_EQ(device->BeginScene(), 0);
    device->Clear(1, &red);
    device->Present();
    ASSERT_EQ(presented, 1);
    ASSERT_EQ(lastFrame.size(), 8u * 6u * 4u);
    EXPECT_EQ(lastFrame[0], 0xFF);
    EXPECT_EQ(lastFrame[1], 0x00);
    EXPECT_EQ(lastFrame[3], 0xFF);

    // The back buffer keeps the presented frame until the next clear.
    device->BeginScene();
    ITexture* capture = device->CreateRenderTexture(8, 6, 2, 0, 0, 0);
    // A null source stands for the back buffer. The pixel read next is the last one of the 8 x 6
    // frame, so the copy has to reach the far corner.
    EXPECT_EQ(device->CopyRenderTarget(nullptr, capture, 0), 0);
    EXPECT_EQ(PixelAt(capture, 7, 5), red);
    capture->Release();
}

TEST_F(RenderTextures, RenderTargetBinding)
{
    ITexture* target = device->CreateRenderTexture(2, 2, 2, 0, 0, 0);
    ITexture* dynamic = device->CreateDynamicTexture(2, 2);
    // Null is the answer while the back buffer is bound, both at the start and after it has been
    // bound explicitly at the end of this test.
    EXPECT_EQ(device->GetRenderTarget(0), nullptr);
    EXPECT_EQ(device->SetRenderTarget(target), 0);
    EXPECT_EQ(device->GetRenderTarget(0), target);
    // A dynamic texture cannot be a render target. The refused call leaves the earlier binding in
    // place, which the next check relies on.
    EXPECT_LT(device->SetRenderTarget(dynamic), 0);
    EXPECT_EQ(device->GetRenderTarget(0), target);
    const uint32_t green = 0xFF00FF00;
    // Clear takes no texture and works on whatever is bound, here target.
    device->Clear(1, &green);
    EXPECT_EQ(PixelAt(target, 1, 1), green);
    EXPECT_EQ(device->SetRenderTarget(device->GetBackBuffer()), 0);
    EXPECT_EQ(device->GetRenderTarget(0), nullptr);
    target->Release();
    dynamic->Release();
}

TEST_F(RenderTextures, CopiesClipAtTheTopLeftOverlap)
{
    ITexture* small =
        RenderTest::MakeTexture(*device, 2, 2, [](int x, int y) { return 0xFF000000u | (x + 2 * y + 1); });
    ITexture* big = device->CreateRenderTexture(3, 3, 2, 0, 0, 0);
    EXPECT_EQ(device->CopyTexture(small, big, 0), 0);
    EXPECT_EQ(PixelAt(big, 1, 1), 0xFF000004u);
    // Outside the 2 x 2 overlap the destination keeps its old content, here the zeros of a new
    // texture.
    EXPECT_EQ(PixelAt(big, 2, 2), 0u);
    // Copying a texture onto itself is accepted, but a null source is an error in this call.
    EXPECT_EQ(device->CopyTexture(big, big, 0), 0);
    EXPECT_LT(device->CopyTexture(nullptr, big, 0), 0);

    // Rectangles are clipped to their textures; the overlap is copied.
    ITexture* atlas = device->CreateRenderTexture(4, 4, 2, 0, 0, 0);
    // Rectangles are x, y, width, height. from shrinks to 1 x 2 inside small and to shrinks to 1 x
    // 1 inside atlas, so the one texel both allow, number 2 at (1, 0), lands at (3, 3).
    const int32_t from[4] = {1, 0, 5, 5};
    const int32_t to[4] = {3, 3, 2, 2};
    EXPECT_EQ(device->CopyTextureRect(small, from, atlas, to), 0);
    EXPECT_EQ(PixelAt(atlas, 3, 3), 0xFF000002u);
    EXPECT_EQ(PixelAt(atlas, 2, 3), 0u);
    // Unlike CopyTexture, the rectangle copy reports 0 for a null source.
    EXPECT_EQ(device->CopyTextureRect(nullptr, from, atlas, to), 0);
    // Clipping leaves nothing of this rectangle, and a copy of nothing still counts as success.
    const int32_t outside[4] = {100, 100, 4, 4};
    EXPECT_EQ(device->CopyTextureRect(small, outside, atlas, to), 0);
    small->Release();
    big->Release();
    atlas->Release();
}

TEST_F(RenderTextures, ScaledCopyIsBilinear)
{
    ITexture* two =
        RenderTest::MakeTexture(*device, 2, 1, [](int x, int) { return x ? 0xFFFFFFFFu : 0xFF000000u; });
    ITexture* four = device->CreateRenderTexture(4, 1, 2, 0, 0, 0);
    ASSERT_EQ(device->CopyTexture(two, four, 2), 0);
    // Destination centres 0.5, 1.5, 2.5, 3.5 fall at source 0.25, 0.75,
    // 1.25, 1.75: clamped, 1/4 and 3/4 of the way, clamped.
    EXPECT_EQ(PixelAt(four, 0, 0) & 0xFF, 0u);
    // The texel centres are at 0.5 and 1.5, so source position 0.75 is a quarter of the way: 255 /
    // 4 = 63.75 rounds to 64. The next pixel gets 191.25, which rounds to 191.
    EXPECT_EQ(PixelAt(four, 1, 0) & 0xFF, 64u);
    EXPECT_EQ(PixelAt(four, 2, 0) & 0xFF, 191u);
    EXPECT_EQ(PixelAt(four, 3, 0) & 0xFF, 255u);
    two->Release();
    four->Release();
}

TEST_F(RenderTextures, SaveAndLoadRoundTripWithLoaderRectangle)
{
    const std::filesystem::path dir = TestPaths::makeTempDir("render-save");
    const std::string path = (dir / "pattern.png").string();
    ITexture* pattern = RenderTest::MakePattern(*device);
    ASSERT_EQ(device->SaveTexture(path.c_str(), pattern, 0), 0);

    ITexture* whole = device->LoadTexture(path.c_str(), 0, nullptr);
    ASSERT_NE(whole, nullptr);
    // The pattern has partly transparent rows, so equality also shows that saving and loading
    // leave the colours of such pixels as they were, without multiplying them by alpha.
    EXPECT_EQ(RenderTest::PixelsOf(whole), RenderTest::PixelsOf(pattern));
    char name[256];
    whole->GetName(name, sizeof(name));
    EXPECT_EQ(std::string(name), path);

    const int32_t rect[4] = {14, 3, 10, 2};  // clipped to 2 x 2
    ITexture* part = device->LoadTexture(path.c_str(), 1, rect);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->GetSize()[0], 2);
    EXPECT_EQ(part->GetSize()[1], 2);
    // The rectangle's corner becomes texel (0, 0) of the loaded part.
    EXPECT_EQ(PixelAt(part, 0, 0), PixelAt(pattern, 14, 3));

    // Starts at column 20 of a 16-wide picture, so nothing is left after clipping and no texture
    // is made.
    const int32_t empty[4] = {20, 0, 4, 4};
    EXPECT_EQ(device->LoadTexture(path.c_str(), 0, empty), nullptr);
    EXPECT_EQ(device->LoadTexture((dir / "missing.png").string().c_str(), 0, nullptr), nullptr);
    // The folder does not exist in the new temporary directory, and saving does not create it.
    EXPECT_LT(device->SaveTexture((dir / "no" / "folder.png").string().c_str(), pattern, 0), 0);
    pattern->Release();
    whole->Release();
    part->Release();
}

TEST_F(RenderTextures, ForeignTexturesCountAsEmpty)
{
    // An ITexture that is not the device's own class. It claims 64 x 64 pixels but refuses Lock
    // and has no data, so the device must not take its size as proof that there is something to
    // read.
    struct SForeign final : TRefCounted<ITexture> {
        const int32_t* GetSize() override { return size; }
        void GetName(char* b, int c) override
        {
            if (c > 0) b[0] = 0;
        }
        Vector2D GetUVScale() override { return {}; }
        int GetKind() override { return 0; }
        bool IsLoading() override { return false; }
        int Lock(int, int) override { return -1; }
        uint8_t* GetData() override { return nullptr; }
        int GetPitch() override { return 0; }
        void Unlock() override {}
        int BeginCapture() override { return 0; }
        int EndCapture(const uint32_t*) override { return 0; }
        int PollState(const uint32_t*) override { return 0; }
        void AcknowledgeCapture(const uint32_t*) override {}
        void PrepareRead() override {}
        void EndRead() override {}
        int32_t size[2] = {64, 64};
    };
    SForeign* foreign = new SForeign;
    ITexture* own = device->CreateRenderTexture(2, 2, 2, 0, 0, 0);
    const uint32_t colour = 0xFFFFFFFF;
    // Clearing, copying from and binding such a texture each report an error, while a sprite made
    // from it below draws without one.
    EXPECT_LT(device->ClearTexture(foreign, &colour), 0);
    EXPECT_LT(device->CopyTexture(foreign, own, 0), 0);
    EXPECT_LT(device->SetRenderTarget(foreign), 0);
    ISpriteObject* sprite = device->CreateSpriteObject(foreign, 1, 1, 1);
    Vector4D corners[4];
    Vector2D uvs[4];
    // The quad fills the whole 8 x 6 back buffer, so pixel (3, 3) would change if the sprite put
    // down any colour.
    RenderTest::PixelQuad(8, 6, 0, 0, 8, 6, corners);
    RenderTest::FullUVs(uvs);
    const uint32_t white[4] = {~0u, ~0u, ~0u, ~0u};
    sprite->AddInstance(corners, white, uvs);
    const uint32_t grey = 0xFF808080;
    device->Clear(1, &grey);
    // Without pixels the sprite samples transparent black: nothing shows.
    EXPECT_EQ(sprite->Draw(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(PixelAt(device->GetBackBuffer(), 3, 3), grey);
    sprite->Release();
    foreign->Release();
    own->Release();
}

TEST_F(RenderTextures, ContentLossHookAnswersOnce)
{
    ITexture* atlas = device->CreateRenderTexture(2, 2, 2, 0, 0, 0);
    const uint32_t one = 1;
    EXPECT_EQ(atlas->PollState(&one), 0);
    // Marks the texture as having lost its content. The next poll reports that with 1 and uses the
    // mark up, so a caller that ignores the answer does not get it a second time.
    SimulateContentLossForTests(device, atlas);
    EXPECT_EQ(atlas->PollState(&one), 1);
    EXPECT_EQ(atlas->PollState(&one), 0);
    atlas->Release();
}

TEST_F(RenderTextures, DefaultAndDitherTextures)
{
    ITexture* white = device->GetDefaultTexture();
    EXPECT_EQ(PixelAt(white, 0, 0), 0xFFFFFFFFu);
    ITexture* dither = device->GetDitherTexture();
    EXPECT_EQ(dither->GetSize()[0], 4);
    std::vector<int> thresholds;
    for (int i = 0; i < 16; ++i) thresholds.push_back(PixelAt(dither, i % 4, i / 4) & 0xFF);
    // Only the set of thresholds is checked, not where they stand in the 4 x 4 tile. Sorted, they
    // must run 8, 24, 40 and so on up to 248, each exactly once.
    std::sort(thresholds.begin(), thresholds.end());
    for (int i = 0; i < 16; ++i) EXPECT_EQ(thresholds[i], i * 16 + 8);
    white->Release();
    dither->Release();
}

}  // namespace

// A clear that finds the target already holding its colour does no work, so
// every way of writing a target must make the next clear run again. Each
// writer runs between two clears to the same colour; the second clear must
// leave every pixel in that colour, through each of the device's clears.
TEST_F(RenderTextures, ClearAfterAnyWriteIsNotSkipped)
{
    // Alpha and blue are full here, the same colour as the {0, 0, 1, 1} given to ClearRenderTarget
    // below. The clears have to agree on it for the final check to hold for all of them.
    const uint32_t blue = 0xFFFF0000u;
    using Writer = std::function<void(IRenderDevice&, ITexture*)>;
    ITexture* pattern = RenderTest::MakePattern(*device);
    const int32_t wholeRect[4] = {0, 0, 8, 6};
    // Some writers use the texture they are given and others draw to the bound target. The loop
    // below binds that same texture, so both kinds write to the one being checked.
    const struct {
        const char* name;
        Writer write;
    } writers[] = {
        {"queued draw",
         [](IRenderDevice& d, ITexture*) {
             IDrawObject* quad = d.CreateColorObject(1);
             const uint32_t red[4] = {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu};
             Vector4D corners[4];
             RenderTest::PixelQuad(8, 6, 1, 1, 4, 3, corners);
             quad->BeginInstances();
             quad->AddColorInstance(corners, red);
             quad->EndInstances();
             quad->Draw(nullptr, nullptr, nullptr);  // queued, not yet run
             // The caller's reference goes while the draw may still be waiting, so the queued draw
             // cannot depend on it.
             quad->Release();
         }},
        {"copy", [&](IRenderDevice& d, ITexture* t) { d.CopyTexture(pattern, t, 0); }},
        {"scaled copy", [&](IRenderDevice& d, ITexture* t) { d.CopyTexture(pattern, t, 2); }},
        {"rectangle copy",
         [&](IRenderDevice& d, ITexture* t) { d.CopyTextureRect(pattern, wholeRect, t, wholeRect); }},
        {"render target copy", [&](IRenderDevice& d, ITexture* t) { d.CopyRenderTarget(pattern, t, 0); }},
        {"locked write",
         [](IRenderDevice&, ITexture* t) {
             ASSERT_EQ(t->Lock(6, 0), 0);
             // Changes a single byte, the red of pixel 1, which is 0 in the clear colour. Even
             // that much must make the next clear run.
             t->GetData()[4] = 0x12;
             t->Unlock();
         }},
        {"text",
         [](IRenderDevice& d, ITexture*) {
             const int pos[2] = {0, 0};
             const uint8_t white[4] = {255, 255, 255, 255};
             d.DrawText(pos, white, nullptr, "W");
         }},
        {"clear to another colour",
         [](IRenderDevice& d, ITexture* t) {
             const uint32_t green = 0xFF00FF00u;
             d.ClearTexture(t, &green);
         }},
    };
    // Clear ignores the texture argument and relies on the binding, while the other two name their
    // texture.
    const struct {
        const char* name;
        std::function<void(IRenderDevice&, ITexture*)> clear;
    } clears[] = {
        {"ClearTexture", [&](IRenderDevice& d, ITexture* t) { d.ClearTexture(t, &blue); }},
        {"ClearRenderTarget",
         [](IRenderDevice& d, ITexture* t) {
             d.ClearRenderTarget(t, {0, 0, 1, 1});
         }},
        {"Clear", [&](IRenderDevice& d, ITexture*) { d.Clear(1, &blue); }},
    };
    for (const auto& clear : clears) {
        for (const auto& writer : writers) {
            SCOPED_TRACE(testing::Message() << writer.name << ", then " << clear.name);
            // Each pair gets a new target, so no write or clear from an earlier pair can decide
            // the outcome.
            ITexture* target = device->CreateRenderTexture(8, 6, 2, 0, 0, 0);
            device->SetRenderTarget(target);
            clear.clear(*device, target);
            // Puts the target in the state where a clear can be skipped, just before the writer
            // runs. Without it the last clear might run for another reason.
            clear.clear(*device, target);  // already clear
            writer.write(*device, target);
            clear.clear(*device, target);
            const std::vector<uint8_t> pixels = RenderTest::PixelsOf(target);
            for (size_t i = 0; i < pixels.size(); i += 4) {
                uint32_t word;
                // Copying the bytes avoids reading them through a pointer of another type. On a
                // little-endian machine the word has the same layout as the colour constant.
                std::memcpy(&word, &pixels[i], 4);
                ASSERT_EQ(word, blue) << "pixel " << i / 4;
            }
            device->SetRenderTarget(nullptr);
            target->Release();
        }
    }
    pattern->Release();
}

// A new texture's pixels are not written when it is made (the system hands
// out zeroed memory on first touch). Every way of reading one must see what
// a texture written and then cleared to 0 holds: sampled by a sprite, read
// back, copied out, saved, and drawn into as a render target. The large size
// takes the pixel store's separately mapped blocks.
TEST_F(RenderTextures, NeverWrittenTexturesReadAsClearedOnes)
{
    const std::filesystem::path dir = TestPaths::makeTempDir("render-never-written");
    ITexture* pattern = RenderTest::MakePattern(*device);
    const uint32_t halfWhite[4] = {0x80FFFFFFu, 0x80FFFFFFu, 0x80FFFFFFu, 0x80FFFFFFu};
    // Draws texture stretched over the bound target with the blend mode.
    const auto drawSprite = [&](ITexture* texture, int width, int height, int blendMode) {
        ISpriteObject* sprite = device->CreateSpriteObject(texture, 1, 1, 1);
        sprite->SetLinearFilter(1);
        sprite->SetBlendMode(blendMode);
        Vector4D corners[4];
        Vector2D uvs[4];
        // The quad is inset by half a pixel at the sides and a quarter at top and bottom, so its
        // edges miss the pixel borders and linear filtering has neighbouring texels to mix.
        RenderTest::PixelQuad(width, height, 0.5f, 0.25f, static_cast<float>(width) - 1.0f,
                              static_cast<float>(height) - 0.5f, corners);
        RenderTest::FullUVs(uvs);
        sprite->AddInstance(corners, halfWhite, uvs);
        EXPECT_EQ(sprite->Draw(nullptr, nullptr, nullptr), 0);
        sprite->Release();
    };
    // A target of the texture's size holding the pattern, to draw onto.
    const auto patternedTarget = [&](ITexture* like) {
        ITexture* target = device->CreateRenderTexture(like->GetSize()[0], like->GetSize()[1], 2, 0, 0, 0);
        // Mode 2 scales the 16 x 16 pattern to whatever size the target has, so no part of the
        // target is left at zero. The caller owns the returned texture and releases it.
        device->CopyTexture(pattern, target, 2);
        return target;
    };
    using Reader = std::function<std::vector<uint8_t>(ITexture*)>;
    int saved = 0;
    const struct {
        const char* name;
        Reader read;
    } readers[] = {
        {"read back", [](ITexture* t) { return RenderTest::PixelsOf(t); }},
        {"copied out",
         [&](ITexture* t) {
             // The copy goes onto the pattern, not onto a new texture, so zeros that were not
             // really copied would leave the pattern showing.
             ITexture* copy = patternedTarget(t);
             device->CopyTexture(t, copy, 0);
             std::vector<uint8_t> pixels = RenderTest::PixelsOf(copy);
             copy->Release();
             return pixels;
         }},
        {"sampled with each blend mode",
         [&](ITexture* t) {
             std::vector<uint8_t> pixels;
             // The results of the six modes are joined into one vector, so a single comparison
             // covers them all. Each mode starts from a new patterned target and does not see what
             // the one before it drew.
             for (int mode = 0; mode <= 5; ++mode) {
                 ITexture* target = patternedTarget(t);
                 device->SetRenderTarget(target);
                 drawSprite(t, t->GetSize()[0], t->GetSize()[1], mode);
                 device->SetRenderTarget(nullptr);
                 const std::vector<uint8_t> drawn = RenderTest::PixelsOf(target);
                 pixels.insert(pixels.end(), drawn.begin(), drawn.end());
                 target->Release();
             }
             return pixels;
         }},
        {"saved",
         [&](ITexture* t) {
             // The counter gives each save its own file. What is compared is the encoded file, not
             // pixels decoded from it.
             const std::filesystem::path path = dir / ("saved" + std::to_string(saved++) + ".png");
             EXPECT_EQ(device->SaveTexture(path.string().c_str(), t, 0), 0);
             return TestFiles::readBytes(path);
         }},
        {"drawn into as a render target",
         [&](ITexture* t) {
             device->SetRenderTarget(t);
             // This reader alters the texture it is given, which is allowed because the loop below
             // makes a new pair for each reader.
             drawSprite(pattern, t->GetSize()[0], t->GetSize()[1], 1);
             device->SetRenderTarget(nullptr);
             return RenderTest::PixelsOf(t);
         }},
    };
    // The large size comes to 1024 * 512 * 4 bytes, which is 2 MiB; the small one has odd sides
    // and just 60 bytes.
    const struct {
        int width, height;
    } sizes[] = {{5, 3}, {1024, 512}};
    for (const auto& size : sizes) {
        for (const auto& reader : readers) {
            SCOPED_TRACE(testing::Message() << size.width << " x " << size.height << ", " << reader.name);
            ITexture* fresh = device->CreateRenderTexture(size.width, size.height, 2, 0, 0, 0);
            // Only the size of fresh is used here, so it stays unwritten until the reader gets it.
            // Its counterpart holds the pattern first, which makes the clear to 0 do real work.
            ITexture* cleared = patternedTarget(fresh);
            const uint32_t zero = 0;
            device->ClearTexture(cleared, &zero);
            const std::vector<uint8_t> fromFresh = reader.read(fresh);
            // Two failed reads would both be empty and compare equal, so an empty result is ruled
            // out first.
            EXPECT_FALSE(fromFresh.empty());
            EXPECT_TRUE(fromFresh == reader.read(cleared));
            fresh->Release();
            cleared->Release();
        }
    }
    pattern->Release();
}
