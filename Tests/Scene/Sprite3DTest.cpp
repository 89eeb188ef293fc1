// SQSprite3D: the device state it sets up, creation over an image and over a
// movie (a fake one), the matrices and quad it writes, the draw command it
// hands the scene, and the movie volume.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "Scene/SQSprite3D.h"
#include "SceneTestApp.h"
#include "Sound/CSoundGroupManager.h"
#include "TestPaths.h"
#include "Vurne/IConstantBufferSet.h"
#include "Vurne/ICore.h"
#include "Vurne/IDeviceState.h"
#include "Vurne/IMovie.h"
#include "Vurne/ISprite3DObject.h"
#include "Vurne/TestClock.h"

namespace {

using Vaskel::Squirrel::SQSprite3D;

// Stands in for a real movie: it decodes nothing, reports a fixed size and fixed times, and
// records the calls the tests ask about. It is reference counted like the real interface, so the
// tests can read the count to see whether a sprite kept or gave back its reference.
class CFakeMovie final : public Vurne::TRefCounted<Vurne::IMovie> {
public:
    int Open(const char*, int) override { return openResult; }
    int GetWidth() override { return 32; }
    int GetHeight() override { return 16; }
    void UpdateTexture(Vurne::ITexture*) override { ++uploads; }
    int Play(int count) override
    {
        played.push_back(count);
        playing = 1;
        return 0;
    }
    int Stop() override { return playing = 0; }
    int Pause() override { return 0; }
    int Resume() override { return 0; }
    int IsPlaying() override { return playing; }
    int IsPaused() override { return 0; }
    void SetLoop(int count) override { loops.push_back(count); }
    void Seek(int) override {}
    int GetTime() override { return 300; }
    int GetTotalTime() override { return 1000; }
    void SetVolume(float gain) override { volumes.push_back(gain); }
    void SetTimeScale(float) override {}

    // What Open returns. 0 lets createMovie succeed, -1 makes it fail; it must be set before the
    // sprite opens the movie.
    int openResult = 0;
    int playing = 0;
    int uploads = 0;
    std::vector<int> played, loops;
    std::vector<float> volumes;
};

// The movie the next creation receives. It is a plain pointer that owns no reference, so it must
// not outlive the movie it points to.
CFakeMovie* nextMovie = nullptr;
// Hands out a reference of its own to the caller, as creating a movie would, so the sprite can
// release it without touching the test's reference. Returns null when no movie is set.
Vurne::IMovie* fakeMovieSource()
{
    if (nextMovie) nextMovie->AddRef();
    return nextMovie;
}

class Sprite3DTest : public testing::Test {
protected:
    // The options parameter lets a derived fixture start the application with more parts, such as
    // a core and a test clock.
    explicit Sprite3DTest(const Harness::STestAppOptions& parts = SceneTestApp::options())
        : testApp(parts), folder(TestPaths::makeTempDir("sprite3d"))
    {
        // Four bytes per pixel, all 200. The width of 256 and height of 128 differ, so tests would
        // notice the two being swapped.
        std::vector<uint8_t> pixels(256 * 128 * 4, 200);
        image = (folder / "logo.png").string();
        Vurne::WritePngFile(image.c_str(), {pixels.data(), 256, 128, 256 * 4});
        // movieSource is static and shared by all sprites, so the destructor has to reset it or
        // the fake would leak into later tests.
        SQSprite3D::movieSource = fakeMovieSource;
        // The fixture keeps the reference that comes with creation. A count of 1 in a test
        // therefore means that no sprite holds the movie any more.
        movie = new CFakeMovie();
        nextMovie = movie;
    }
    ~Sprite3DTest() override
    {
        SQSprite3D::movieSource = nullptr;
        nextMovie = nullptr;
        // Gives up only the fixture's reference. testApp is destroyed after this body, so a sprite
        // that still has the movie relies on its own reference until then.
        movie->Release();
    }
    SQSprite3D* sprite(const char* name) { return dynamic_cast<SQSprite3D*>(testApp.task->findObject(name)); }
    static void matrixAt(SQSprite3D& s, int reg, float out[16])
    {
        // A register is four floats, 16 bytes, and a matrix fills four registers, 64 bytes.
        // Register 12 thus starts at byte 192.
        std::memcpy(out, s.constants->GetBuffer(0)->GetData() + reg * 16, 64);
    }

    SceneTestApp testApp;
    std::filesystem::path folder;
    std::string image;
    CFakeMovie* movie = nullptr;
};

TEST_F(Sprite3DTest, ConstructorSetsUpTheQuadState)
{
    ASSERT_EQ(testApp.run("s <- SQSprite3D(\"s\")"), "");
    SQSprite3D& s = *sprite("s");
    const Vurne::SDeviceStateRecord& r = s.state->GetRecord();
    EXPECT_EQ(r.program, 44);
    EXPECT_EQ(r.variant, 1);
    EXPECT_EQ(r.rasterMode, 2);
    // The records hold plain arrays, which are copied into vectors so that a mismatch prints the
    // whole list.
    EXPECT_EQ(std::vector<int>(r.depthState, r.depthState + 3), (std::vector<int>{1, 1, 3}));
    EXPECT_EQ(std::vector<int>(r.blendStateSeparate, r.blendStateSeparate + 11),
              (std::vector<int>{1, 0, 4, 5, 0, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(r.samplers[0].filter, 2);
    EXPECT_EQ(r.samplers[0].address, 1);
    EXPECT_TRUE(r.finalized);
    EXPECT_EQ(s.state->GetConstantBufferSet(), s.constants);
    float clipToTexture[16];
    matrixAt(s, 12, clipToTexture);
    // Scale 0.5 and translation 0.5 map clip x from -1..1 to 0..1. The negative y scale below
    // flips the vertical axis, as texture coordinates run downwards.
    EXPECT_EQ(clipToTexture[0], 0.5f);
    EXPECT_EQ(clipToTexture[3], 0.5f) << "transposed: the translation in column 3";
    EXPECT_EQ(clipToTexture[5], -0.5f);
}

TEST_F(Sprite3DTest, BlendModes)
{
    ASSERT_EQ(testApp.run("s <- SQSprite3D(\"s\")"), "");
    SQSprite3D& s = *sprite("s");
    struct SCase {
        int mode;
        std::vector<int> first4;
    };
    // Mode 1 gives the same words the constructor sets. It comes last, after other modes have
    // overwritten them, so it shows that the mode is really written again. Modes 3 and 7 share one
    // setting.
    const SCase cases[] = {
        {0, {0, 0, 1, 0}}, {2, {1, 0, 4, 1}}, {3, {1, 2, 4, 1}}, {7, {1, 2, 4, 1}}, {1, {1, 0, 4, 5}}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.mode);
        s.setBlendMode(c.mode);
        const int* words = s.state->GetRecord().blendStateSeparate;
        EXPECT_EQ(std::vector<int>(words, words + 4), c.first4);
    }
}

TEST_F(Sprite3DTest, CreateOverAnImage)
{
    // The failed creation belongs to a second sprite and reports -1 without raising a script
    // error; only a wrong argument type raises one, as the integer z further down does.
    ASSERT_EQ(testApp.run("s <- SQSprite3D(\"s\"); r <- s.create(1.0, 2.0, 3.0, \"" + image +
                          "\"); s.getSize(); w <- SQMATH_RET_1; h <- SQMATH_RET_2\n"
                          "bad <- SQSprite3D(\"bad\").create(0.0, 0.0, 0.0, \"missing.png\")"),
              "");
    EXPECT_EQ(testApp.ret(0), 256.0f);
    EXPECT_EQ(testApp.ret(1), 128.0f);
    SQSprite3D& s = *sprite("s");
    ASSERT_NE(s.drawable, nullptr);
    // Two triangles over four corners, sharing the edge between corners 1 and 2.
    EXPECT_EQ(s.drawable->GetRecord().indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_NE(s.state->GetRecord().textures[0], nullptr);
    EXPECT_EQ(testApp.run("if (bad != -1) throw \"missing image\""), "");
    EXPECT_EQ(testApp.run("s.create(0.0, 0.0, 0, \"x\")"), "Incorrect function argument");

    // setCenter(0, 0) moves the quad by half its size before scaling.
    s.setCenter(0.0f, 0.0f);
    s.setColor(1.5f, 0.5f, 0.0f, 0, 0);
    s.prepareRender();
    float world[16];
    matrixAt(s, 0, world);
    // The matrix is stored transposed, so elements 3 and 7 hold the x and y translation: half the
    // size plus the position from create, 256 / 2 + 1 and 128 / 2 + 2.
    EXPECT_EQ(world[3], 128.0f + 1.0f);
    EXPECT_EQ(world[7], 64.0f + 2.0f);
    // The bytes from high to low are alpha, blue, green, red. Green is 0.5 * 255 = 127.5, cut to
    // 0x7F. Red is 382 = 0x17E, of which 0x7E remains: the value wraps and is not clamped to 255.
    EXPECT_EQ(s.drawable->GetRecord().colour, 0xFF007F7Eu) << "1.5 packs to the low byte of 382";
}

TEST_F(Sprite3DTest, SubmitHandsTheSceneOneCommand)
{
    // Three situations: a sprite with a picture, an erased one, and one on which nothing was
    // created. The last still queues a command, but with a null drawable.
    ASSERT_EQ(testApp.run("s <- SQSprite3D(\"s\"); s.create(0.0, 0.0, 0.0, \"" + image +
                          "\"); e <- SQSprite3D(\"e\"); e.setErase(1); n <- SQSprite3D(\"n\")"),
              "");
    Vaskel::CScene* scene = testApp.scene();
    sprite("s")->submitToScene(scene);
    sprite("e")->submitToScene(scene);
    sprite("n")->submitToScene(scene);
    const std::vector<Vaskel::SDrawCommand>& queue = scene->getDrawCommands();
    ASSERT_EQ(queue.size(), 2u) << "the erased sprite submits nothing";
    EXPECT_EQ(queue[0].sprite3D, sprite("s")->drawable);
    EXPECT_TRUE(queue[0].setConstants);
    EXPECT_FALSE(queue[0].setupState);
    EXPECT_EQ(queue[1].sprite3D, nullptr) << "nothing created: no pass selects it";
    // Running a copy by hand draws once and leaves both commands queued, so the render call below
    // has something to discard.
    Vaskel::SDrawCommand command = queue[0];
    scene->executeCommand(command, false, false);
    EXPECT_EQ(sprite("s")->drawable->GetRecord().drawCount, 1);
    scene->render();
    EXPECT_TRUE(scene->getDrawCommands().empty());
    EXPECT_EQ(sprite("s")->drawable->GetRecord().drawCount, 1) << "3D off: discarded unrun";
}

TEST_F(Sprite3DTest, MovieAndItsVolume)
{
    Vaskel::CSoundGroupManager& manager = *testApp.app->soundGroupManager;
    // The group has to exist before the script runs: addSoundGroup links only to a defined group,
    // and the call naming "none" adds no link.
    manager.defineGroup("bgm");
    // For both play and setLoop a script count of 1 reaches the movie as -1, while 2 is passed
    // through unchanged.
    ASSERT_EQ(testApp.run("s <- SQSprite3D(\"s\"); r <- s.createMovie(0.0, 0.0, 0.0, \"m.webm\", 0)\n"
                          "s.play(1); s.play(2); s.setLoop(1); s.addSoundGroup(\"bgm\", 1, 0.5)\n"
                          "s.addSoundGroup(\"none\", 1, 0.5); t <- s.getRemainTime()"),
              "");
    SQSprite3D& s = *sprite("s");
    ASSERT_NE(s.movie, nullptr);
    ASSERT_NE(s.volumeControl, nullptr);
    EXPECT_EQ(manager.controls().size(), 1u);
    EXPECT_EQ(movie->played, (std::vector<int>{-1, 2})) << "1 plays endlessly";
    EXPECT_EQ(movie->loops, (std::vector<int>{-1}));
    EXPECT_EQ(s.volumeControl->links.size(), 1u);
    EXPECT_EQ(s.size.x, 32.0f);
    s.setVolume(0.5f, 0, 0);
    ASSERT_EQ(movie->volumes.size(), 1u) << "no duration: sent at once";
    EXPECT_FLOAT_EQ(movie->volumes.back(), 0.5f);
    s.setVolume(0.25f, 1000, 0);
    EXPECT_EQ(movie->volumes.size(), 1u) << "a tween is sent by the updates";
    EXPECT_EQ(s.getVolume(), 0.0f);

    // A second creation gives back the first movie's objects and control.
    CFakeMovie* second = new CFakeMovie();
    nextMovie = second;
    EXPECT_EQ(s.createMovie(0, 0, 0, "n.webm", 0), 0);
    EXPECT_EQ(manager.controls().size(), 1u);
    // Only the fixture's own reference is left.
    EXPECT_EQ(movie->GetRefCount(), 1) << "the first movie was released";
    second->openResult = -1;
    CFakeMovie* failing = new CFakeMovie();
    failing->openResult = -1;
    nextMovie = failing;
    // Kept for comparison, since a failed creation must leave the sprite with the very same
    // drawable, not an equal new one.
    Vurne::ISprite3DObject* shown = s.drawable;
    EXPECT_EQ(s.createMovie(0, 0, 0, "bad.webm", 0), -1);
    EXPECT_EQ(s.drawable, shown) << "the playing movie stays";
    EXPECT_EQ(s.movie, second);
    EXPECT_EQ(manager.controls().size(), 1u);
    EXPECT_EQ(failing->GetRefCount(), 1) << "the movie that failed to open was given back";
    // These drop the test's own references. The sprite still holds one on the second movie, which
    // therefore lives on.
    second->Release();
    failing->Release();
    // The failing movie has just been released, so nextMovie must stop pointing at it.
    nextMovie = movie;
}

TEST_F(Sprite3DTest, MovieThatCannotOpenKeepsTheEarlierPicture)
{
    movie->openResult = -1;
    // The image is created at (1, 2, 3) and the movie asked for at the origin, so a position of 1
    // afterwards shows that the failed call did not move the sprite.
    ASSERT_EQ(testApp.run("s <- SQSprite3D(\"s\"); s.create(1.0, 2.0, 3.0, \"" + image +
                          "\"); r <- s.createMovie(0.0, 0.0, 0.0, \"missing.webm\", 0)\n"
                          "s.getMove()\nif (r != -1) throw \"opened\""),
              "");
    EXPECT_EQ(testApp.ret(0), 1.0f) << "still where create put it";
    SQSprite3D& s = *sprite("s");
    ASSERT_NE(s.drawable, nullptr);
    EXPECT_NE(s.state->GetRecord().textures[0], nullptr);
    // The width of the image; the fake movie would have made it 32.
    EXPECT_EQ(s.size.x, 256.0f);
    EXPECT_EQ(s.movie, nullptr);
    EXPECT_EQ(movie->GetRefCount(), 1) << "no reference left behind";
}

}  // namespace

// Each frame's update advances every tween of the sprite, whichever of them
// report a change, and a running spline decides the position over a move.
class Sprite3DUpdateTest : public Sprite3DTest {
protected:
    Sprite3DUpdateTest()
        : Sprite3DTest(SceneTestApp::options().withCore(Harness::ECore::Made).withTestClock())
    {
    }
    // Advances the test clock and the application's frame time by the same 16 ms. Both are set
    // together so that code reading either one sees the same step; the first frame time argument
    // comes to 0.96.
    void nextFrame()
    {
        Vurne::StepTestClock(16);
        testApp.app->setFrameTime(16 * 0.060000002f, 16.0f);
    }
};

TEST_F(Sprite3DUpdateTest, EveryTweenAdvancesAndTheSplineWins)
{
    ASSERT_NE(testApp.app->core, nullptr);
    SQSprite3D& s = *new SQSprite3D("s");
    ASSERT_EQ(s.create(0.0f, 0.0f, 0.0f, image.c_str()), 0);
    // Clears the dirty flags left by create. The second call below, after the tweens are started,
    // makes sure the flags checked later were raised by update.
    s.prepareRender();
    s.setColor(0.0f, 0.0f, 0.0f, 160, 0);
    s.fadeTo(0.0f, 160, 0);
    s.rotate(0.0f, 90.0f, 0.0f, 160, 0);
    s.scaleTo(2.0f, 2.0f, 2.0f, 160, 0);
    s.move(100.0f, 0.0f, 0.0f, 160, 0);
    s.prepareRender();
    ASSERT_EQ(s.transformDirty, 0);
    nextFrame();
    s.update();
    // All five timers must have moved. An update that stopped at the first tween reporting a
    // change would leave the later ones at 0.
    for (const auto& [name, timer] : {std::pair{"colour", s.getColorTimer()},
                                      {"fade", s.getFadeTimer()},
                                      {"rotation", s.getRotateTimer()},
                                      {"scale", s.getScaleTimer()},
                                      {"position", s.getMoveTimer()}}) {
        SCOPED_TRACE(name);
        EXPECT_NEAR(timer, 16.0f, 0.01f);
    }
    EXPECT_EQ(s.transformDirty, 1);
    EXPECT_EQ(s.colourDirty, 1);
    // One frame of 16 in a tween of 160 is a tenth of the way to 100.
    EXPECT_NEAR(s.position.m_value.x, 10.0f, 0.01f);

    s.resetSpline();
    // Both spline points lie at y = 50, so the expected position does not depend on how far along
    // the spline is. After this second frame the move alone would give x = 20 and y = 0.
    s.setSpline(0.0f, 50.0f, 0.0f, 0, 0.0f);
    s.setSpline(0.0f, 50.0f, 0.0f, 1000, 0.0f);
    s.beginSpline(1000, 0);
    nextFrame();
    s.update();
    EXPECT_NEAR(s.position.m_value.y, 50.0f, 0.01f) << "the spline's point, not the move's";
    EXPECT_NEAR(s.position.m_value.x, 0.0f, 0.01f);
    EXPECT_TRUE(s.isMoving()) << "the move tween itself still runs";

    // 100 frames of 16 ms make 1600 ms, longer than the 160 ms tweens and the 1000 ms spline, so
    // everything has finished.
    for (int frame = 0; frame < 100; ++frame) {
        nextFrame();
        s.update();
    }
    s.prepareRender();
    EXPECT_EQ(s.transformDirty, 0);
    // With nothing left running, update returns 0 and must not raise the flag that prepareRender
    // has just cleared.
    EXPECT_EQ(s.update(), 0);
    EXPECT_EQ(s.transformDirty, 0) << "finished tweens change nothing";
    // The sprite was made with new, outside any script, so the test gives it up itself and must
    // not use s afterwards.
    s.release();
}
