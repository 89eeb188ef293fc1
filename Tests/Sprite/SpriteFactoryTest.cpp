// The sprite factories: where textures come from, which rectangle a sprite
// shows, named render targets as surfaces, and the references a factory
// leaves behind when its source fails.
#include <gtest/gtest.h>

#include "App/CTask.h"
#include "Sprite/CSpriteMask.h"
#include "Sprite/CSpriteRenderTarget.h"
#include "Sprite/CTextureWacher.h"
#include "Sprite/SpriteFactory.h"
#include "SpriteFixture.h"
#include "TestPaths.h"
#include "Vurne/IMovie.h"

using Vaskel::CSprite;

namespace {

// A movie whose Open gives the result it is told.
class CScriptedMovie final : public Vurne::TRefCounted<Vurne::IMovie> {
public:
    // The result that Open() will give: 0 lets the factory finish, -1 makes it fail after it has
    // already taken the movie.
    explicit CScriptedMovie(int openResult) : m_openResult(openResult) {}
    int Open(const char*, int) override { return m_openResult; }
    // Together with the height this becomes the sprite's rectangle, {0, 0, 24, 12}, once the movie
    // opens.
    int GetWidth() override { return 24; }
    int GetHeight() override { return 12; }
    void UpdateTexture(Vurne::ITexture*) override {}
    int Play(int) override { return 0; }
    int Stop() override { return 0; }
    int Pause() override { return 0; }
    int Resume() override { return 0; }
    int IsPlaying() override { return 0; }
    int IsPaused() override { return 0; }
    void SetLoop(int) override {}
    void Seek(int) override {}
    int GetTime() override { return 0; }
    int GetTotalTime() override { return 0; }
    void SetVolume(float) override {}
    void SetTimeScale(float) override {}

private:
    int m_openResult;
};

// Holds the test's own reference. Null stands for an application without a movie device.
CScriptedMovie* g_movie = nullptr;

Vurne::IMovie* scriptedMovie()
{
    // The factory receives a reference of its own, which it must release on failure or pass on to
    // the sprite. That is what makes the counts below meaningful.
    if (g_movie) g_movie->AddRef();
    return g_movie;
}

std::vector<int> rectOf(CSprite& sprite)
{
    int rect[4];
    sprite.getRect(rect);
    return {rect[0], rect[1], rect[2], rect[3]};
}

class SpriteFactoryTest : public SpriteFixture {
protected:
    void TearDown() override
    {
        // The source is a global, so it is reset here, where it also happens after an ASSERT has
        // ended the test early. Later tests then do not get the scripted movie.
        Vaskel::spriteMovieSource = nullptr;
        SpriteFixture::TearDown();
    }
    static std::string imagePath() { return (TestPaths::dataDir() / "render" / "colour_quads.png").string(); }
};

TEST_F(SpriteFactoryTest, TaskResourceComesBeforeTheDevice)
{
    // "suf://shown" also names a live render texture of the device.
    Vurne::ITexture* named = device().CreateNamedRenderTexture("suf://shown", 8, 8, 2, 0, 1, 0);
    // The size differs from the 8 x 8 of the named texture, so the rectangle also shows which of
    // the two was found.
    Vurne::ITexture* resource = makeTexture(640, 480, [](int, int) { return 0xFF00FF00u; });
    ASSERT_EQ(mainTask().addResource("suf://shown", resource), 0);
    // Taken after the task has the resource, so later differences come from the sprites alone.
    const int before = resource->GetRefCount();

    // An x of -1 asks for the whole texture; the other three numbers do not matter then, and the
    // sprite shows {0, 0, 640, 480}.
    const int whole[4] = {-1, 0, 0, 0};
    CSprite* sprite = Vaskel::createTaskSprite(mainTask(), "suf://shown", whole);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getTexture(), resource);
    EXPECT_EQ(rectOf(*sprite), (std::vector<int>{0, 0, 640, 480}));
    EXPECT_GT(resource->GetRefCount(), before);  // the sprite's own (and its draw object's)
    sprite->release();
    // Back to the earlier count: the sprite has returned every reference it took, and those of the
    // task and the test remain.
    EXPECT_EQ(resource->GetRefCount(), before);

    Vaskel::CSpriteMask* mask = Vaskel::createTaskSpriteMask(mainTask(), "suf://shown", whole);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->getTexture(), resource);
    EXPECT_TRUE(mask->isCreated());
    mask->release();

    // The subresource factory asks the device only.
    const int cut[4] = {0, 0, 4, 4};
    CSprite* fromDevice = Vaskel::createSpriteSubresource("suf://shown", cut);
    ASSERT_NE(fromDevice, nullptr);
    // The same name now leads to the device's texture although the task still has a resource
    // called that.
    EXPECT_EQ(fromDevice->getTexture(), named);
    fromDevice->release();
    resource->Release();
    named->Release();
}

// One rectangle handed to the factory together with the rectangle the sprite should report.
struct SRectCase {
    const char* name;
    int rect[4];
    std::vector<int> shown;  // empty: no sprite
};

class SpriteFactoryRectTest : public SpriteFactoryTest, public testing::WithParamInterface<SRectCase> {};

TEST_P(SpriteFactoryRectTest, ChoosesTheShownRectangle)
{
    Vurne::ITexture* texture = makeTexture(640, 480, [](int, int) { return 0xFFFFFFFFu; });
    ASSERT_EQ(mainTask().addResource("picture", texture), 0);
    // The task keeps the resource alive from here on, so the lookup by name still finds it.
    texture->Release();
    CSprite* sprite = Vaskel::createTaskSprite(mainTask(), "picture", GetParam().rect);
    // A refused rectangle must give null and not an empty sprite.
    if (GetParam().shown.empty()) {
        EXPECT_EQ(sprite, nullptr);
        return;
    }
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(rectOf(*sprite), GetParam().shown);
    sprite->release();
}

// A width of 0 is accepted and gives an empty rectangle, while a negative side or one of 16385 is
// refused.
INSTANTIATE_TEST_SUITE_P(Rects, SpriteFactoryRectTest,
                         testing::Values(SRectCase{"whole", {-1, 0, 0, 0}, {0, 0, 640, 480}},
                                         SRectCase{"part", {10, 20, 30, 40}, {10, 20, 30, 40}},
                                         SRectCase{"noWidth", {0, 0, 0, 10}, {0, 0, 0, 10}},
                                         SRectCase{"negativeHeight", {0, 0, 10, -5}, {}},
                                         SRectCase{"oversized", {0, 0, 16385, 10}, {}}),
                         [](const testing::TestParamInfo<SRectCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SpriteFactoryTest, UnknownTextureGivesNoSprite)
{
    const int whole[4] = {-1, 0, 0, 0};
    EXPECT_EQ(Vaskel::createTaskSprite(mainTask(), "no/such/picture.png", whole), nullptr);
    // Also covers a surface name that no render target has published; the result is null, just as
    // for a missing file.
    EXPECT_EQ(Vaskel::createTaskSpriteMask(mainTask(), "suf://nobody", whole), nullptr);
    const int cut[4] = {0, 0, 4, 4};
    EXPECT_EQ(Vaskel::createSpriteSubresource("no/such/picture.png", cut), nullptr);
}

TEST_F(SpriteFactoryTest, SubresourceShowsTheLoadedCutWhole)
{
    const int cut[4] = {2, 3, 5, 4};
    CSprite* sprite = Vaskel::createSpriteSubresource(imagePath(), cut);
    ASSERT_NE(sprite, nullptr);
    // The cut is made while loading, so the texture itself is just 5 x 4 and the rectangle starts
    // at (0, 0), not at (2, 3).
    EXPECT_EQ(rectOf(*sprite), (std::vector<int>{0, 0, 5, 4}));
    sprite->release();
    // A rectangle outside the image is refused by the loader.
    const int outside[4] = {100000, 0, 5, 4};
    EXPECT_EQ(Vaskel::createSpriteSubresource(imagePath(), outside), nullptr);
}

TEST_F(SpriteFactoryTest, NamedRenderTargetIsPublishedAndUnregistered)
{
    Vaskel::CTextureWacher& registry = *app().textureWacher;
    Vaskel::CSpriteRenderTarget* target = Vaskel::createRenderTargetSprite(1, "board", 16, 8);
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(registry.isRegistered("suf://board"));
    EXPECT_EQ(rectOf(*target), (std::vector<int>{0, 0, 16, 8}));

    const int whole[4] = {-1, 0, 0, 0};
    CSprite* viewer = Vaskel::createTaskSprite(mainTask(), "suf://board", whole);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->getTexture(), target->getTexture());
    EXPECT_EQ(viewer->textureDeleted, 0);
    // The factory has put the target into a task, so it leaves that before the test releases it.
    // The viewer is kept on purpose, to see what it learns of the target's end.
    target->leaveTask();
    target->release();
    EXPECT_FALSE(registry.isRegistered("suf://board"));
    // A sprite that still shows the surface is told through this flag that the target is gone.
    EXPECT_EQ(viewer->textureDeleted, 1);
    viewer->release();

    Vaskel::CSpriteRenderTarget* anonymous = Vaskel::createRenderTargetSprite(1, "", 16, 8);
    ASSERT_NE(anonymous, nullptr);
    // The buffer starts as "x" so that the empty string below proves that GetName() wrote to it.
    char name[16] = "x";
    anonymous->getTexture()->GetName(name, sizeof name);
    EXPECT_STREQ(name, "");
    anonymous->leaveTask();
    anonymous->release();

    // A render target needs a real area: unlike a colour sprite, it is refused with a side of 0.
    // The check on the registry below shows that a refused target leaves no name behind.
    EXPECT_EQ(Vaskel::createRenderTargetSprite(1, "flat", 16, 0), nullptr);
    EXPECT_EQ(Vaskel::createRenderTargetSprite(1, "huge", 16385, 8), nullptr);
    EXPECT_FALSE(registry.isRegistered("suf://flat"));
}

TEST_F(SpriteFactoryTest, MovieThatCannotOpenLeavesNoReference)
{
    Vaskel::spriteMovieSource = &scriptedMovie;
    const Vurne::Vector2D at(3.0f, 4.0f);

    // g_movie is still null here, so the source has no movie to give.
    EXPECT_EQ(Vaskel::createMovieSprite("none.mp4", 0, at), nullptr);  // no movie device

    g_movie = new CScriptedMovie(-1);
    EXPECT_EQ(Vaskel::createMovieSprite("broken.mp4", 0, at), nullptr);
    EXPECT_EQ(Vaskel::createMovieSpriteMask("broken.mp4", 0, at), nullptr);
    // Both factories took a reference from the source and failed at Open(), so a count of 1 means
    // that each of them gave it back.
    EXPECT_EQ(g_movie->GetRefCount(), 1);
    g_movie->Release();

    g_movie = new CScriptedMovie(0);
    CSprite* sprite = Vaskel::createMovieSprite("clip.mp4", 0, at);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getMovie(), g_movie);
    EXPECT_EQ(g_movie->GetRefCount(), 2);  // the test's and the sprite's
    EXPECT_EQ(rectOf(*sprite), (std::vector<int>{0, 0, 24, 12}));
    sprite->release();
    EXPECT_EQ(g_movie->GetRefCount(), 1);
    g_movie->Release();
    // The object is gone after the release above, so the global must not keep pointing to it.
    g_movie = nullptr;
}

TEST_F(SpriteFactoryTest, ColourSpritesNeedASizeThatIsNotNegative)
{
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    CSprite* sprite = Vaskel::createColorSprite(grey, 20, 10, Vurne::Vector2D(1.0f, 2.0f));
    ASSERT_NE(sprite, nullptr);
    EXPECT_NE(sprite->colorObject, nullptr);
    EXPECT_EQ(rectOf(*sprite), (std::vector<int>{0, 0, 20, 10}));
    sprite->release();
    // Zero is the smallest side allowed, and -1 below is the first value refused.
    CSprite* empty = Vaskel::createColorSprite(grey, 0, 10, Vurne::Vector2D());
    ASSERT_NE(empty, nullptr) << "a side of 0 makes an empty sprite";
    EXPECT_EQ(rectOf(*empty), (std::vector<int>{0, 0, 0, 10}));
    empty->release();
    EXPECT_EQ(Vaskel::createColorSprite(grey, -1, 10, Vurne::Vector2D()), nullptr);
    // Too large a side is refused for masks as well.
    EXPECT_EQ(Vaskel::createColorSpriteMask(10, 20000), nullptr);

    Vaskel::CSpriteMask* mask = Vaskel::createColorSpriteMask(10, 20);
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(mask->isCreated());
    // A colour mask has one object in both roles and no textured sprite object beside it.
    EXPECT_EQ(mask->colorObject, mask->maskObject);
    EXPECT_EQ(mask->spriteObject, nullptr);
    mask->release();
}

}  // namespace
