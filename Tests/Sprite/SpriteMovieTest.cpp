// Movie sprites against a recording movie: the texture of the movie's size,
// the play state, the volume through the sound groups, and the time scale.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sound/CSoundGroupManager.h"
#include "Sprite/SQSpriteCommon.h"
#include "SpriteFixture.h"
#include "Vurne/IMovie.h"

using Vaskel::CSprite;

namespace {

// Decodes nothing: it reports a fixed 32 x 16 size, answers success and notes what the sprite asks
// for. Only Play and Stop change the playing flag, so a paused movie still reports that it is
// playing.
class CRecordingMovie final : public Vurne::TRefCounted<Vurne::IMovie> {
public:
    int Open(const char*, int) override { return 0; }
    int GetWidth() override { return 32; }
    int GetHeight() override { return 16; }
    void UpdateTexture(Vurne::ITexture* texture) override
    {
        ++uploads;
        lastTexture = texture;
    }
    int Play(int count) override
    {
        // The count is kept exactly as it arrives, so a test sees the value after the sprite has
        // translated it.
        plays.push_back(count);
        playing = 1;
        return 0;
    }
    int Stop() override
    {
        playing = 0;
        return 0;
    }
    int Pause() override
    {
        paused = 1;
        return 0;
    }
    int Resume() override
    {
        paused = 0;
        return 0;
    }
    int IsPlaying() override { return playing; }
    int IsPaused() override { return paused; }
    void SetLoop(int) override {}
    void Seek(int) override {}
    int GetTime() override { return 0; }
    int GetTotalTime() override { return 0; }
    void SetVolume(float gain) override { volumes.push_back(gain); }
    void SetTimeScale(float scale) override { timeScale = scale; }

    std::vector<int> plays;
    std::vector<float> volumes;
    int uploads = 0;
    int playing = 0;
    int paused = 0;
    float timeScale = 1.0f;
    Vurne::ITexture* lastTexture = nullptr;
};

class SpriteMovieTest : public SpriteFixture {
protected:
    // The sprite is made directly and not through addSprite, so it is in no task list and the
    // fixture doesn't release it. The test keeps its own reference to the movie beside the
    // sprite's.
    void SetUp() override
    {
        SpriteFixture::SetUp();
        movie = new CRecordingMovie();
        sprite = new CSprite(movie, Vurne::Vector2D(5.0f, 6.0f));
        ASSERT_EQ(sprite->create(), 0);
    }
    void TearDown() override
    {
        // A test that has released the sprite itself sets the pointer to null. The base TearDown
        // has to come last, because destroying the sprite removes its volume control from the
        // application's sound-group manager.
        if (sprite) sprite->release();
        movie->Release();
        SpriteFixture::TearDown();
    }
    CRecordingMovie* movie = nullptr;
    CSprite* sprite = nullptr;
};

TEST_F(SpriteMovieTest, TextureOfTheMovieSizeAndAFrameEachDraw)
{
    ASSERT_NE(sprite->getTexture(), nullptr);
    EXPECT_EQ(sprite->getTexture()->GetSize()[0], 32);
    int rect[4];
    sprite->getRect(rect);
    EXPECT_EQ(rect[2], 32);
    EXPECT_EQ(rect[3], 16);
    EXPECT_EQ(sprite->position.m_scaledValue, Vurne::Vector3D(5, 6, 0));
    // One reference belongs to the test and one to the sprite.
    EXPECT_EQ(movie->GetRefCount(), 2);
    // Only the difference counts, so uploads made while the sprite was created don't disturb the
    // check.
    const int before = movie->uploads;
    sprite->prepareRender();
    EXPECT_EQ(movie->uploads, before + 1);
    EXPECT_EQ(movie->lastTexture, sprite->getTexture());
    sprite->setTimeScale(0.5f);
    EXPECT_EQ(movie->timeScale, 0.5f);
}

TEST_F(SpriteMovieTest, PlayCountsAndTheControlsPlayingFlag)
{
    ASSERT_NE(sprite->volumeControl, nullptr);
    // Compares addresses: the control has to point at the manager's own volume for type 4, not
    // hold a copy that would miss later changes.
    EXPECT_EQ(sprite->volumeControl->typeVolume, &app().soundGroupManager->getTypeVolume(4));
    sprite->play(1);
    sprite->play(3);
    EXPECT_EQ(movie->plays, (std::vector<int>{-1, 3})) << "once means endless";
    EXPECT_EQ(sprite->volumeControl->playing, 1);
    // Cleared by hand, so that the 1 found below can only come from pause().
    sprite->volumeControl->first = 0;
    sprite->pause();
    EXPECT_EQ(sprite->volumeControl->playing, 0);
    EXPECT_EQ(sprite->volumeControl->first, 1) << "the level jumps";
    sprite->onResume();
    EXPECT_EQ(sprite->volumeControl->playing, 1);
    sprite->stop();
    EXPECT_EQ(sprite->volumeControl->playing, 0);
}

TEST_F(SpriteMovieTest, VolumeFollowsTheOwnTweenTheTypeAndTheGroups)
{
    app().soundGroupManager->defineGroup("bgm");
    EXPECT_EQ(sprite->addSoundGroup("bgm", 1, 0.5f), 0);
    // A group that was not defined is refused with -1.
    EXPECT_EQ(sprite->addSoundGroup("nothing", 1, 0.5f), -1);
    sprite->play(0);
    // With no duration the tween has its end value at once, but here it is updateMovieVolume that
    // hands the gain to the movie and clears the changed flag.
    sprite->setVolume(0.5f, 0, 0);
    sprite->updateMovieVolume();
    ASSERT_FALSE(movie->volumes.empty());
    EXPECT_FLOAT_EQ(movie->volumes.back(), 0.5f);
    EXPECT_EQ(sprite->volumeControl->changed, 0);
    sprite->setVolume(0.0f, 0, 0);
    sprite->updateMovieVolume();
    EXPECT_EQ(movie->volumes.back(), 0.0f);
    EXPECT_EQ(sprite->volumeControl->playing, 0) << "muted is not audible";

    // A sprite without a movie has no sound to control: adding a group still reports 0, while play
    // fails with -1. setVolumeTimer only has to return, as there is no result to check.
    const int rect[4] = {0, 0, 4, 4};
    CSprite still(nullptr, rect);
    EXPECT_EQ(still.addSoundGroup("bgm", 1, 0.5f), 0) << "without a movie nothing happens";
    EXPECT_EQ(still.play(1), -1);
    still.setVolumeTimer(10.0f);
}

TEST_F(SpriteMovieTest, DestroyingTheSpriteRemovesItsControl)
{
    const size_t controls = app().soundGroupManager->controls().size();
    sprite->release();
    // Keeps TearDown from releasing the sprite a second time.
    sprite = nullptr;
    EXPECT_EQ(app().soundGroupManager->controls().size(), controls - 1);
    EXPECT_EQ(movie->GetRefCount(), 1);
}

}  // namespace

namespace {

// A script object over an engine sprite made here (a movie sprite on the
// recording movie), as the create methods would put it in place.
class SQSpriteOver : public Vaskel::Squirrel::SQSpriteCommon {
public:
    // The script object gets a reference of its own, since the test's reference is still released
    // in TearDown.
    explicit SQSpriteOver(CSprite* engineSprite) : SQSpriteCommon("over")
    {
        engineSprite->addRef();
        replaceSprite(engineSprite);
    }
};

TEST_F(SpriteMovieTest, ScriptVolumeWithoutDurationReachesTheMovieAtOnce)
{
    SQSpriteOver object(sprite);
    sprite->play(0);
    // Drops the gains noted by play, so that whatever is found next was sent by setVolume itself,
    // with no update in between.
    movie->volumes.clear();
    object.setVolume(0.5f, 0, 0);
    ASSERT_FALSE(movie->volumes.empty());
    EXPECT_FLOAT_EQ(movie->volumes.back(), 0.5f);
    EXPECT_FLOAT_EQ(object.getVolume(), 0.5f);

    movie->volumes.clear();
    object.setVolume(0.0f, 100, 0);
    EXPECT_TRUE(movie->volumes.empty()) << "a tween reaches the movie as it runs";
    // Seeks to the end of the 100 ms tween, where the volume is 0. The seek passes the value on to
    // the movie without waiting for a frame.
    object.setVolumeTimer(100.0f);
    ASSERT_FALSE(movie->volumes.empty());
    EXPECT_EQ(movie->volumes.back(), 0.0f);
}

}  // namespace
