// Render targets and masks: the task's screen target, textured targets and
// their surface names, the begin/end bracket, the task's render pass and
// the coverage a mask sprite gives the sprites that use it.
#include <gtest/gtest.h>

#include "App/CTaskMain.h"
#include "Sprite/CSpriteMask.h"
#include "Sprite/CSpriteRenderTarget.h"
#include "Sprite/CTextureWacher.h"
#include "SpriteFixture.h"
#include "Vurne/IMaskObject.h"

using Vaskel::CSprite;
using Vaskel::CSpriteMask;
using Vaskel::CSpriteRenderTarget;

namespace {

constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kBlue = 0xFFFF0000u;

// A 3D object of the task that counts what the scene pass asks of it.
class CCounting3DObject : public Vaskel::CRenderingTaskObject {
public:
    bool is3DObject() override { return true; }
    int cull(Vaskel::CScene*) override { return ++culls; }
    int submitToScene(Vaskel::CScene*) override { return ++submits; }
    int culls = 0;
    int submits = 0;
};

class CCountingTarget : public CSpriteRenderTarget {
public:
    using CSpriteRenderTarget::CSpriteRenderTarget;
    int renderScene() override
    {
        ++scenes;
        return CSpriteRenderTarget::renderScene();
    }
    int scenes = 0;
};

class RenderTargetTest : public SpriteFixture {
protected:
    Vaskel::CTaskMain& taskMain() { return static_cast<Vaskel::CTaskMain&>(mainTask()); }

    // A textured target made the way the factory makes it, or one of the
    // given class; the caller's reference.
    template <class Target = CSpriteRenderTarget>
    Target* makeTarget(const char* name, int w, int h)
    {
        Vurne::ITexture* texture = name ? device().CreateNamedRenderTexture(name, w, h, 2, 0, 1, 0)
                                        : device().CreateRenderTexture(w, h, 2, 0, 1, 0);
        auto* target = new Target(texture);
        target->create();
        texture->Release();
        return target;
    }
    // Drops a target made by makeTarget: off the task's list, then the
    // caller's reference.
    static void dropTarget(CSpriteRenderTarget* target)
    {
        target->leaveTask();
        target->release();
    }
    // Shows the target on the screen at (x, y), as the object that owns it
    // does: in the task's lists (one reference each).
    void show(CSpriteRenderTarget* target, float x, float y)
    {
        mainTask().addObject(target);
        mainTask().addDrawObject(target, 1);
        target->addRef();
        target->addRef();
        target->move(x, y, 0, 0);
    }
    void hide(CSpriteRenderTarget* target)
    {
        mainTask().removeDrawObject(target);
        mainTask().removeObject(target);
        target->setParent(nullptr);
        target->release();
        target->release();
    }
    // A solid w x h sprite drawn into target at (x, y).
    CSprite* solid(uint32_t colour, int w, int h, float x, float y, CSpriteRenderTarget* target = nullptr,
                   int priority = 0)
    {
        Vurne::ITexture* texture = makeTexture(w, h, [colour](int, int) { return colour; });
        CSprite* sprite = addSprite(texture, priority);
        texture->Release();
        sprite->move(x, y, 0, 0);
        if (target) sprite->setRenderTarget(target);
        return sprite;
    }
};

TEST_F(RenderTargetTest, ScreenTargetBindsTheBackBufferAndDrawsNothing)
{
    CSpriteRenderTarget* screen = CSpriteRenderTarget::of(mainTask().getDefaultRenderTarget());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->getTexture(), nullptr);
    int rect[4];
    screen->getRect(rect);
    EXPECT_EQ(std::vector<int>(rect, rect + 4), (std::vector<int>{0, 0, kScreenWidth, kScreenHeight}));

    Vaskel::CSpriteRenderTarget* other = makeTarget(nullptr, 8, 8);
    device().SetRenderTarget(other->getTexture());
    EXPECT_EQ(screen->beginRender(), 0);
    EXPECT_EQ(device().GetRenderTarget(0), nullptr);  // the back buffer
    EXPECT_EQ(screen->render(), 0);
    EXPECT_EQ(screen->endRender(), 0);
    EXPECT_EQ(device().GetRenderTarget(0), other->getTexture());
    dropTarget(other);
}

TEST_F(RenderTargetTest, SecondBeginIsRefusedWithoutAStaleRestore)
{
    CSpriteRenderTarget* target = makeTarget(nullptr, 8, 8);
    ASSERT_EQ(target->beginRender(), 0);
    EXPECT_EQ(device().GetRenderTarget(0), target->getTexture());
    EXPECT_EQ(target->beginRender(), -1);
    EXPECT_EQ(target->savedTarget, nullptr);  // still the back buffer of the first begin
    EXPECT_EQ(device().GetRenderTarget(0), target->getTexture());

    EXPECT_EQ(target->endRender(), 0);
    EXPECT_EQ(device().GetRenderTarget(0), nullptr);
    EXPECT_EQ(target->renderedCount, 1);
    // An end without a begin that passed changes nothing.
    device().SetRenderTarget(target->getTexture());
    EXPECT_EQ(target->endRender(), -1);
    EXPECT_EQ(device().GetRenderTarget(0), target->getTexture());
    EXPECT_EQ(target->renderedCount, 1);

    target->paused = 1;
    EXPECT_EQ(target->beginRender(), -1);
    EXPECT_EQ(target->renderScene(), -1);
    EXPECT_FALSE(target->isBusy());
    dropTarget(target);
}

TEST_F(RenderTargetTest, BusyTargetIsNotDrawnAgainByTheTask)
{
    CSpriteRenderTarget* target = makeTarget(nullptr, 8, 8);
    solid(kRed, 8, 8, 0, 0, target);
    drawFrame();  // lists built: the sprite is in the target's list
    const uint32_t blue = kBlue;
    device().ClearTexture(target->getTexture(), &blue);

    ASSERT_EQ(target->beginRender(), 0);
    device().ClearTexture(target->getTexture(), &blue);
    EXPECT_EQ(taskMain().drawRenderTarget(target), -1);
    EXPECT_TRUE(target->isBusy());
    EXPECT_EQ(device().GetRenderTarget(0), target->getTexture());
    EXPECT_EQ(pixels(target->getTexture())[0], kBlue);
    target->endRender();

    EXPECT_EQ(taskMain().drawRenderTarget(target), 0);
    EXPECT_EQ(pixels(target->getTexture())[0], kRed);
    dropTarget(target);
}

TEST_F(RenderTargetTest, NamedTargetIsASurfaceUntilItIsDestroyed)
{
    Vaskel::CTextureWacher& registry = *app().textureWacher;
    CSpriteRenderTarget* target = makeTarget("suf://stage", 8, 8);
    EXPECT_TRUE(registry.isRegistered("suf://stage"));
    EXPECT_EQ(pixels(target->getTexture()), std::vector<uint32_t>(64, 0u));

    // A plain sprite and a mask sprite on the surface both watch it.
    Vurne::ITexture* shown = device().LoadTexture("suf://stage", 1, nullptr);
    ASSERT_EQ(shown, target->getTexture());
    const int rect[4] = {0, 0, 8, 8};
    auto* sprite = new CSprite(shown, rect);
    auto* mask = new CSpriteMask(shown, rect);
    shown->Release();
    ASSERT_EQ(sprite->create(), 0);
    ASSERT_EQ(mask->create(), 0);
    EXPECT_EQ(sprite->surfaceTexture, 1);
    EXPECT_EQ(mask->surfaceTexture, 1);

    dropTarget(target);
    EXPECT_FALSE(registry.isRegistered("suf://stage"));
    EXPECT_EQ(sprite->textureDeleted, 1);
    EXPECT_EQ(mask->textureDeleted, 1);
    sprite->release();
    mask->release();
}

TEST_F(RenderTargetTest, TargetsAreDrawnLastFirstSoTheScreenShowsThemInTheSameFrame)
{
    CSpriteRenderTarget* target = makeTarget(nullptr, 8, 8);
    solid(kRed, 4, 8, 0, 0, target);
    show(target, 10, 10);

    Vurne::ITexture* screen = drawFrame();
    std::vector<uint32_t> picture = pixels(screen);
    EXPECT_EQ(picture[10 * kScreenWidth + 10], kRed);
    EXPECT_EQ(picture[10 * kScreenWidth + 14], 0u);  // cleared to the clear colour 0

    // Paused: the texture keeps its content while the sprite changes.
    target->paused = 1;
    solid(kBlue, 8, 8, 0, 0, target, 2);
    picture = pixels(drawFrame());
    EXPECT_EQ(picture[10 * kScreenWidth + 10], kRed);
    // Delayed: the pass leaves it to the object that shows it.
    target->paused = 0;
    target->delayed = 1;
    picture = pixels(drawFrame());
    EXPECT_EQ(picture[10 * kScreenWidth + 10], kRed);
    target->delayed = 0;
    picture = pixels(drawFrame());
    EXPECT_EQ(picture[10 * kScreenWidth + 10], kBlue);

    hide(target);
    dropTarget(target);
}

TEST_F(RenderTargetTest, TwoThreeDObjectsRenderOneScenePerFrame)
{
    auto* target = makeTarget<CCountingTarget>(nullptr, 8, 8);
    show(target, 0, 0);
    CCounting3DObject first;
    CCounting3DObject second;
    for (CCounting3DObject* object : {&first, &second}) {
        mainTask().addDrawObject(object, 0);
        object->setRenderTarget(target);
    }
    drawFrame();
    EXPECT_EQ(target->scenes, 1);
    EXPECT_EQ(target->sceneRendered, 1);
    EXPECT_EQ(first.culls + second.culls, 2);
    EXPECT_EQ(first.submits + second.submits, 2);
    drawFrame();
    EXPECT_EQ(target->scenes, 2);
    for (CCounting3DObject* object : {&first, &second}) {
        mainTask().removeDrawObject(object);
        object->setRenderTarget(nullptr);
        object->setParent(nullptr);
    }
    hide(target);
    dropTarget(target);
}

TEST_F(RenderTargetTest, ClearColourFillsTheTargetEachFrame)
{
    CSpriteRenderTarget* target = makeTarget(nullptr, 32, 24);
    target->clearColour = 0xFF804020u;
    solid(kRed, 8, 8, 4, 4, target);
    show(target, 20, 30);
    expectGolden("target_clear_colour", drawFrame());
    hide(target);
    dropTarget(target);
}

TEST_F(RenderTargetTest, HalfCoveringMaskShowsHalfTheSprite)
{
    // An untextured mask over the left half of a 32 x 16 picture at (20, 20).
    const int maskRect[4] = {0, 0, 16, 16};
    auto* mask = new CSpriteMask(nullptr, maskRect);
    ASSERT_EQ(mask->create(), 0);
    EXPECT_EQ(mask->blendMode, 0);
    mask->move(20, 20, 0, 0);
    mainTask().addObject(mask);
    mainTask().addDrawObject(mask, -1);
    mask->addRef();

    Vurne::ITexture* quarters = makeTexture(32, 16, [](int x, int y) -> uint32_t {
        static const uint32_t colours[4] = {kRed, 0xFF00FF00u, kBlue, 0xFFFFFFFFu};
        return colours[(y >= 8 ? 2 : 0) + (x >= 16 ? 1 : 0)];
    });
    CSprite* sprite = addSprite(quarters);
    quarters->Release();
    sprite->move(20, 20, 0, 0);
    sprite->setMask(mask);

    // A mask is never hit.
    mask->clickable = 1;
    EXPECT_FALSE(mask->isOver());
    EXPECT_EQ(mask->setPixelHit(1), 0);

    Vurne::ITexture* screen = drawFrame();
    const std::vector<uint32_t> picture = pixels(screen);
    EXPECT_EQ(picture[21 * kScreenWidth + 21], kRed);
    EXPECT_EQ(picture[30 * kScreenWidth + 21], kBlue);
    EXPECT_EQ(picture[21 * kScreenWidth + 40], 0u);  // the uncovered half
    expectGolden("mask_half", screen);
    mainTask().removeDrawObject(mask);
    mainTask().removeObject(mask);
    mask->setParent(nullptr);
    mask->release();
    mask->release();
}

}  // namespace
