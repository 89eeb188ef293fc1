// The sprite's geometry and drawing: what it pushes to its sprite object and
// when, the quad it builds, golden pictures through a task (the same for one
// and eight renderer threads), and hit tests on the same turns.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Sprite/CSpriteRenderTarget.h"
#include "SpriteFixture.h"
#include "Vurne/ICamera.h"
#include "Vurne/IMouse.h"
#include "Vurne/TestRender.h"

using Vaskel::CSprite;
using Vurne::Vector2D;
using Vurne::Vector3D;

namespace {

class SpriteDrawingTest : public SpriteFixture {
protected:
    // A 40 x 20 picture: a colour per quarter, opaque.
    CSprite& quarters(float x, float y)
    {
        Vurne::ITexture* texture = makeTexture(40, 20, [](int px, int py) -> uint32_t {
            static const uint32_t colours[4] = {0xFF2020E0u, 0xFF20E020u, 0xFFE02020u, 0xFFE0E0E0u};
            // The row picks the pair and the column the entry within it: pixel (25, 12) takes 2 +
            // 1 = 3, the last colour.
            return colours[(py >= 10 ? 2 : 0) + (px >= 20 ? 1 : 0)];
        });
        CSprite* sprite = addSprite(texture);
        // This gives up the test's own reference; the sprite goes on showing the texture.
        texture->Release();
        sprite->move(x, y, 0, 0);
        return *sprite;
    }
};

TEST_F(SpriteDrawingTest, PushOrderAndFlagRules)
{
    CSprite& sprite = quarters(0, 0);
    CRecordingSpriteObject* recorder = record(sprite);
    sprite.setColorHue(30.0f, 0, 0);
    sprite.setSepiaPower(0.5f, 0, 0);
    sprite.setShadingPower(2.0f, 0, 0);
    sprite.setRipple(0.5f, 0.5f, 1.0f, 2.0f, 0.0f, 0, 0);
    sprite.setColorBalance(0.0f, 0.0f, 0.0f, 0, 0);
    sprite.setPageDirection(0.0f, 0, 0);
    // The mark is taken after the setters, so the list below holds just what prepareRender()
    // pushed.
    const size_t from = recorder->calls.size();
    sprite.prepareRender();
    const std::vector<std::string> pushed = recorder->since(from);
    const std::vector<std::string> expected = {
        "SetRippleFrequency",
        "SetRipplePower",
        "SetRipplePhase",
        "Commit",  // ripple
        "SetHue",
        "Commit",
        "SetSepia",
        "Commit",           // colour effects
        "SetShadingPower",  // no commit
        "SetColorBalance",
        "Commit",  // balance
        "SetPageDirection",
        "SetPageMove",
        "SetPageRadius",
        "SetPageBackColor"  // page, no commit
    };
    // More calls may follow the effects, so only the front of the list is compared. The size has
    // to be checked first, or the end of that range could lie past the end of the recording.
    ASSERT_GE(pushed.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(pushed.begin(), pushed.begin() + static_cast<long>(expected.size())),
              expected);
    EXPECT_EQ(recorder->valuesOf("SetShadingPower"), std::vector<float>{1.0f}) << "clamped to 0..1";
    EXPECT_EQ(recorder->valuesOf("SetColorBalance"), (std::vector<float>{1, 1, 1, 1}))
        << "zero balance is neutral";
    // The sprite object gets a direction vector and not the angle: 0 becomes (0, 1).
    EXPECT_EQ(recorder->valuesOf("SetPageDirection"), (std::vector<float>{0, 1}));
    EXPECT_EQ(recorder->valuesOf("SetPageMove"), std::vector<float>{0.0f});
    // A push clears its dirty flag, so the sum is 0 only when these effects have all been handed
    // over.
    EXPECT_EQ(sprite.hueDirty + sprite.rippleDirty + sprite.pageDirty, 0);

    // Nothing changed: rebuilt once more in the next frame, then not at all.
    const std::pair<int, int> rebuilds[] = {{1, 1}, {0, 0}};
    // Each row holds the expected counts of one more prepareRender(). The mark is taken anew every
    // time, so the second row is not disturbed by the rebuild of the first.
    for (const auto& [begins, instances] : rebuilds) {
        const size_t mark = recorder->calls.size();
        sprite.prepareRender();
        const std::vector<std::string> calls = recorder->since(mark);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "BeginInstances"), begins);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "AddInstance"), instances);
    }
}

TEST_F(SpriteDrawingTest, EffectsSetBeforeTheSpriteObjectWaitForIt)
{
    const int rect[4] = {0, 0, 8, 8};
    // Built without a texture and without create(), so that it has no sprite object when the flags
    // below are raised.
    CSprite sprite(nullptr, rect);
    sprite.radialBlurDirty = 1;
    sprite.hueDirty = 1;
    sprite.prepareRender();
    EXPECT_EQ(sprite.radialBlurDirty, 1) << "blur, ripple, raster and lens wait for a sprite object";
    EXPECT_EQ(sprite.hueDirty, 0) << "the colour effects do not";
    CRecordingSpriteObject* recorder = new CRecordingSpriteObject();
    sprite.spriteObject = recorder;
    sprite.prepareRender();
    // The blur flag outlived the first call and leads to one push now. The hue flag was cleared
    // while there was no object to receive it, so the new object gets no hue until a setter raises
    // the flag again.
    EXPECT_EQ(recorder->count("SetRadialBlurPower"), 1);
    EXPECT_EQ(recorder->count("SetHue"), 0);
}

TEST_F(SpriteDrawingTest, QuadCornersColoursAndFilter)
{
    CSprite& sprite = quarters(0, 0);
    CRecordingSpriteObject* recorder = record(sprite);
    // The values outside 0..1 are there to be clamped: 1.5 ends as 255 and -0.2 as 0, while 0.5 *
    // 255 = 127.5 loses its fraction and becomes 127.
    sprite.setColor(1, 1.5f, -0.2f, 0.5f, 0, 0);
    sprite.setFade(0.5f, 0, 0);
    drawFrame();
    EXPECT_NEAR(sprite.projectedCorners[0].x, 0.0f, 1e-3f);
    EXPECT_NEAR(sprite.projectedCorners[0].y, 0.0f, 1e-3f);
    // Corner 3 is the one diagonally across from corner 0, so it lies at the picture's full size,
    // (40, 20).
    EXPECT_NEAR(sprite.projectedCorners[3].x, 40.0f, 1e-3f);
    EXPECT_NEAR(sprite.projectedCorners[3].y, 20.0f, 1e-3f);
    ASSERT_EQ(recorder->instances.size(), 1u);
    // Packed with alpha in the top byte, then blue, green and red: 7F, 7F, 00, FF.
    EXPECT_EQ(recorder->instances[0].colours[1], 0x7F7F00FFu) << "bytes 255, 0, 127 and the fade's alpha";
    EXPECT_EQ(recorder->instances[0].uvs[3], Vector2D(1, 1));
    EXPECT_EQ(recorder->linearFilter, 0) << "pixel-exact: point sampling";
    // Half a pixel of offset means that texels no longer meet screen pixels one to one, which
    // switches the filter to linear.
    sprite.move(0.5f, 0.0f, 0, 0);
    drawFrame();
    EXPECT_EQ(recorder->linearFilter, 1);
}

TEST_F(SpriteDrawingTest, TransparentSpritesRebuildButDoNotDraw)
{
    CSprite& sprite = quarters(10, 10);
    CRecordingSpriteObject* recorder = record(sprite);
    sprite.setFade(0.0f, 0, 0);
    drawFrame();
    // The instance is built even at opacity 0; it is the draw call that is left out.
    EXPECT_EQ(recorder->count("BeginInstances"), 1);
    EXPECT_EQ(recorder->count("Draw"), 0);
    // Opacity goes back to 1 so that visibility alone can hold back the second frame. The
    // recorder's count runs over both frames, so the 0 below speaks for both of them.
    sprite.setFade(1.0f, 0, 0);
    sprite.setVisible(0);
    drawFrame();
    EXPECT_EQ(recorder->count("Draw"), 0);
}

TEST_F(SpriteDrawingTest, ValuesThatAreNotNumbersDrawNothing)
{
    CSprite& sprite = quarters(10, 10);
    // Position, rotation and scale each get a value that is not finite, so one frame covers all
    // three ways into the geometry.
    sprite.move(NAN, 5.0f, 0, 0);
    sprite.rotate(0.0f, 0.0f, INFINITY, 0, 0);
    sprite.setScale(NAN, 1.0f, 0, 0);
    Vurne::ITexture* target = drawFrame();
    // The mask drops the alpha byte; the colour bits alone must stay black.
    for (uint32_t pixel : pixels(target)) ASSERT_EQ(pixel & 0x00FFFFFFu, 0u);
}

// Golden pictures: each case lays out sprites, the frame is drawn with one
// and with eight renderer threads, and both must equal the golden.
struct SGoldenCase {
    // Names the golden picture and also the test instance, so it must be unique and made of
    // letters, digits and underscores, as GoogleTest requires of parameter names.
    const char* name;
    // It takes the base fixture because SpriteGoldenTest is declared further down and needs this
    // struct as its parameter type. The cases cast down again, which holds as long as
    // SpriteGoldenTest is what the test passes in.
    void (*setUp)(SpriteDrawingTest&);
};

// Adds the golden case as a parameter and makes quarters() public, since the set-up functions of
// the cases are not members and could not call it otherwise.
class SpriteGoldenTest : public SpriteDrawingTest, public testing::WithParamInterface<SGoldenCase> {
public:
    using SpriteDrawingTest::quarters;
    // Kept by the fixture so that it outlives the set-up function and the frames drawn after it.
    // It stays null in cases that do not create one, and is released before the base fixture is
    // torn down.
    Vurne::ICamera* camera = nullptr;
    void TearDown() override
    {
        Vurne::SafeRelease(camera);
        SpriteDrawingTest::TearDown();
    }
};

const SGoldenCase kGoldenCases[] = {
    {"corner_colours",
     [](SpriteDrawingTest& t) {
         // Four different corner colours make a swapped corner order visible in the picture.
         CSprite& s = static_cast<SpriteGoldenTest&>(t).quarters(20, 20);
         s.setScale(2.0f, 2.0f, 0, 0);
         s.setColor(0, 1, 0, 0, 0, 0);
         s.setColor(1, 0, 1, 0, 0, 0);
         s.setColor(2, 0, 0, 1, 0, 0);
         s.setColor(3, 1, 1, 0, 0, 0);
     }},
    {"turns",
     [](SpriteDrawingTest& t) {
         // Three equal turns of 90 degrees that differ only in the point they turn about: the
         // default, a changed center, and a changed pivot.
         auto& g = static_cast<SpriteGoldenTest&>(t);
         g.quarters(10, 10).rotate(0, 0, 90, 0, 0);  // about the centre
         CSprite& corner = g.quarters(100, 10);
         corner.center = Vector2D(0, 0);
         corner.rotate(0, 0, 90, 0, 0);
         CSprite& pivot = g.quarters(60, 70);
         pivot.pivot = Vector2D(10, 0);
         pivot.rotate(0, 0, 90, 0, 0);
     }},
    {"corner_offsets",
     [](SpriteDrawingTest& t) {
         CSprite& s = static_cast<SpriteGoldenTest&>(t).quarters(50, 40);
         s.setScale(2.0f, 2.0f, 0, 0);
         // The two offsets add up to (5, 5) and not to zero, so the quad stops being a
         // parallelogram, and the picture shows how the texture is spread over such a shape.
         s.moveVertex(1, 15.0f, -10.0f, 0, 0);
         s.moveVertex(2, -10.0f, 15.0f, 0, 0);
     }},
    {"cameras",
     [](SpriteDrawingTest& t) {
         auto& g = static_cast<SpriteGoldenTest&>(t);
         g.camera = g.device().CreateCamera();
         g.camera->LookAt(Vector3D(0, 0, -300), Vector3D(0, 0, 0), Vector3D(0, 1, 0));
         // The factor is pi / 180, so 60 degrees go in as about 1.047 radians.
         g.camera->SetPerspective(60.0f * 0.017453292f, 4.0f / 3.0f, 10.0f, 5000.0f);
         CSprite& perspective = g.quarters(10, 20);
         perspective.setCamera(g.camera, 300.0f, 0.0f);
         perspective.rotate(0, 40, 0, 0, 0);
         Vurne::ICamera* ortho = g.device().CreateCamera();
         ortho->LookAt(Vector3D(0, 0, -300), Vector3D(0, 0, 0), Vector3D(0, 1, 0));
         ortho->SetOrtho(160.0f, 120.0f, 10.0f, 5000.0f);
         CSprite& flat = g.quarters(100, 80);
         flat.setCamera(ortho, 300.0f, 0.0f);
         // The test's reference goes before any frame is drawn, so this case relies on setCamera()
         // keeping one of its own. The perspective camera is held by the fixture instead.
         ortho->Release();
     }},
    {"afterimage_trail",
     [](SpriteDrawingTest& t) {
         CSprite& s = static_cast<SpriteGoldenTest&>(t).quarters(0, 50);
         s.setBlur(1, 3, 50, 1.0f, 1, 1);
         // The move takes 400 ms and the test draws five frames of 16 ms, 80 ms in all, so the
         // sprite is still under way in the picture and its afterimages lie apart.
         s.move(120, 50, 400, 0);
     }},
};

TEST_P(SpriteGoldenTest, MatchesItsGoldenWithOneAndEightThreads)
{
    GetParam().setUp(*this);
    // A few frames first: afterimages need history, moves need time.
    Vurne::SetRenderThreadsForTests(&device(), 1);
    for (int frame = 0; frame < 5; ++frame) drawFrame(16);
    // The last frame's lists drawn once on one thread and once on eight.
    Vaskel::CTask& task = mainTask();
    // The lists are built once and rendered twice with no update between, so a difference between
    // the two pictures can come only from the number of threads.
    task.updateWorldMatrix();
    task.buildDrawLists();
    std::vector<uint32_t> pictures[2];
    const int threadCounts[2] = {1, 8};
    Vurne::ITexture* target = device().GetBackBuffer();
    for (int run = 0; run < 2; ++run) {
        Vurne::SetRenderThreadsForTests(&device(), threadCounts[run]);
        beginScreen();
        task.render();
        pictures[run] = pixels(target);
    }
    // The target still holds the last run, the one with eight threads. The golden is compared with
    // that, and the equality below extends the result to one thread.
    expectGolden(GetParam().name, target);
    EXPECT_EQ(pictures[0], pictures[1]);
}

INSTANTIATE_TEST_SUITE_P(Sprites, SpriteGoldenTest, testing::ValuesIn(kGoldenCases),
                         [](const testing::TestParamInfo<SGoldenCase>& info) {
                             return std::string(info.param.name);
                         });

// A mouse the test moves.
class CFakeMouse final : public Vurne::TRefCounted<Vurne::IMouse> {
public:
    // Read from the public fields at each call, so the test moves the pointer just by assigning to
    // them.
    int GetX() override { return x; }
    int GetY() override { return y; }
    int GetMoveX() override { return 0; }
    int GetMoveY() override { return 0; }
    int GetLeftButtonState() override { return 0; }
    int GetRightButtonState() override { return 0; }
    int GetWheelState() override { return 0; }
    void SetPosition(const int32_t*) override {}
    void Clear() override {}
    int x = 0;
    int y = 0;
};

TEST_F(SpriteDrawingTest, HitTestsFollowTurnsAndPixels)
{
    CFakeMouse* mouse = new CFakeMouse();
    // The application's own mouse is kept here to be put back at the end.
    Vurne::IMouse* realMouse = app().mouse;
    app().mouse = mouse;
    CSprite& still = quarters(10, 10);  // 40 x 20 at (10, 10)
    CSprite& turned = quarters(100, 10);
    turned.rotate(0, 0, 90, 0, 0);  // about its centre (120, 20): 20 x 40 at (110, 0)
    for (CSprite* sprite : {&still, &turned}) sprite->clickable = 1;
    drawFrame();
    struct SCase {
        CSprite* sprite;
        int x, y;
        bool over;
    };
    // The points for the turned sprite tell the two shapes apart. (115, 35) and (125, 2) lie in
    // the turned area of 20 x 40 at (110, 0) but outside the unturned 40 x 20 at (100, 10); (105,
    // 20) and (135, 20) are the other way round. For the still sprite, x = 9 is one pixel before
    // the left edge and (49, 29) is the last pixel inside.
    const SCase cases[] = {
        {&still, 10, 15, true},  {&still, 9, 15, false},    {&still, 49, 29, true},
        {&still, 51, 15, false}, {&turned, 115, 35, true},  {&turned, 105, 20, false},
        {&turned, 125, 2, true}, {&turned, 135, 20, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        mouse->x = c.x;
        mouse->y = c.y;
        EXPECT_EQ(c.sprite->isOver(), c.over);
    }
    // A point inside the still sprite, so that from here on a change of isOver() comes from the
    // sprite's state. hitTest() below gets its own point and answers relative to the sprite's
    // corner: (10, 10) becomes (0, 0).
    mouse->x = 12;
    mouse->y = 12;
    Vector2D inside;
    ASSERT_TRUE(still.hitTest(Vector2D(10.0f, 10.0f), inside));
    EXPECT_NEAR(inside.x, 0.0f, 1e-4f);
    EXPECT_NEAR(inside.y, 0.0f, 1e-4f);
    still.setFade(0.0f, 0, 0);
    drawFrame();
    EXPECT_TRUE(still.isOver()) << "opacity does not gate hits";
    still.setVisible(0);
    // Hiding counts at once, with no frame drawn in between.
    EXPECT_FALSE(still.isOver());
    still.setVisible(1);
    still.clickable = 0;
    EXPECT_FALSE(still.isOver());
    // The real mouse goes back in before the fake one is released, so the application does not
    // keep a pointer to a deleted object.
    app().mouse = realMouse;
    mouse->Release();
}

TEST_F(SpriteDrawingTest, PixelHitsReadTheAlphaOfTheSourceRectangle)
{
    // Left half transparent, right half alpha 1.
    Vurne::ITexture* texture =
        makeTexture(8, 4, [](int x, int) -> uint32_t { return x < 4 ? 0u : 0x01FFFFFFu; });
    // Columns 2 to 9 of a texture that ends at column 7. The mask has one entry per pixel of this
    // rectangle, 8 * 4 = 32: entry 0 is texture column 2 and transparent, entry 2 is column 4 with
    // alpha 1, entry 7 is column 9 and outside.
    const int rect[4] = {2, 0, 8, 4};  // reaches 2 pixels past the right edge
    auto* sprite = new CSprite(texture, rect);
    texture->Release();
    sprite->create();
    mainTask().addObject(sprite);
    mainTask().addDrawObject(sprite, 0);
    sprite->clickable = 1;
    ASSERT_EQ(sprite->setPixelHit(1), 1);
    drawFrame();
    ASSERT_EQ(sprite->hitMask.size(), 32u);
    EXPECT_EQ(sprite->hitMask[0], 0);
    EXPECT_EQ(sprite->hitMask[2], 1);
    EXPECT_EQ(sprite->hitMask[7], 0) << "past the texture's edge";

    const int negative[4] = {-3, -1, 4, 2};
    CSprite outside(makeQuarters(), negative);
    outside.getTexture()->Release();
    outside.clickable = 1;
    outside.setPixelHit(1);
    // Called directly because this sprite belongs to no task and no frame draws it.
    outside.buildHitMask();
    ASSERT_EQ(outside.hitMask.size(), 8u);
    EXPECT_EQ(outside.hitMask[0], 0) << "nothing is read before the pixels";
    // Row 1, column 3 of a mask 4 wide: with the origin at (-3, -1) that is texture pixel (0, 0),
    // the first one that exists, and it is opaque.
    EXPECT_EQ(outside.hitMask[4 + 3], 255);
    const int empty[4] = {0, 0, -4, 2};
    CSprite none(makeQuarters(), empty);
    none.getTexture()->Release();
    none.setPixelHit(1);
    none.buildHitMask();
    EXPECT_TRUE(none.hitMask.empty());
    // A negative width leaves no mask, and the pixel test that was asked for is switched off with
    // it.
    EXPECT_EQ(none.isPixelHit(), 0);

    // The sprite was added to the task by hand, so the test takes it out of both lists and clears
    // its parent before giving up the last use of it.
    mainTask().removeDrawObject(sprite);
    mainTask().removeObject(sprite);
    sprite->setParent(nullptr);
    sprite->release();
}

TEST_F(SpriteDrawingTest, DepthUnderACamera)
{
    Vurne::ICamera* camera = device().CreateCamera();
    Vurne::ICamera* other = device().CreateCamera();
    CSprite& sprite = quarters(10, 10);
    sprite.setCamera(camera, 0.0f, 0.0f);
    drawFrame();
    EXPECT_TRUE(sprite.isAttachedTo(camera));
    EXPECT_FALSE(sprite.isAttachedTo(other));
    // For a camera the sprite is not attached to, the depth is 0.
    EXPECT_EQ(sprite.getDepth(other), 0.0f);
    EXPECT_NE(sprite.getDepth(camera), 0.0f);
    // The sprite lets go of the camera before the test releases its own references.
    sprite.setCamera(nullptr, 0.0f, 0.0f);
    camera->Release();
    other->Release();
}

}  // namespace
