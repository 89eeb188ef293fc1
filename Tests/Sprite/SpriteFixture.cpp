/*
 * Brings up a headless application for a test, pushes a task named "MAIN" and steps frames by hand
 * in place of a main loop. Sprites made by addSprite are noted in m_sprites, so that TearDown can
 * detach and release them while the application still exists. drawFrame runs one whole frame of
 * that task, while beginScreen only clears the target for tests that draw by themselves.
 */
#include "SpriteFixture.h"

#include <algorithm>

#include "App/CApp.h"
#include "Golden.h"
#include "RenderTestSupport.h"
#include "Sprite/CSpriteRenderTarget.h"
#include "TestPaths.h"
#include "Vurne/ImageCodec.h"
#include "Vurne/RenderDeviceFactory.h"
#include "Vurne/TestClock.h"

using Vaskel::CApp;
using Vaskel::CSprite;

void SpriteFixture::SetUp()
{
    startApp(kScreenWidth, kScreenHeight);
}

void SpriteFixture::startApp(int width, int height)
{
    m_headless.emplace("sprite", CHeadlessApp::EFolder::Keep);
    ASSERT_EQ(m_headless->create(width, height, "SpriteTest"), 0);
    ASSERT_EQ(app().pushTask("MAIN"), 0);
    nextFrame(16);
}

void SpriteFixture::TearDown()
{
    // mainTask() goes through CApp::instance, so without an application there is no task to detach
    // the sprites from.
    if (CApp::instance) {
        for (CSprite* sprite : m_sprites) {
            mainTask().removeDrawObject(sprite);
            mainTask().removeObject(sprite);
            sprite->setParent(nullptr);
            // Gives up the reference held since addSprite created the sprite.
            sprite->release();
        }
        m_sprites.clear();
    }
    m_headless.reset();
}

Vaskel::CTask& SpriteFixture::mainTask()
{
    return *app().taskMap.at("MAIN");
}

void SpriteFixture::nextFrame(uint32_t ms)
{
    Vurne::StepTestClock(ms);
    const float elapsed = static_cast<float>(ms);
    // One step is about 16.67 ms: 25 ms gives 1.5 steps. Both limits meet at the same frame
    // length, as 83.33 ms times 0.06 is 5 steps. The clock above still moves by the full ms.
    app().setFrameTime(std::clamp(elapsed * 0.060000002f, 0.0f, 5.0f), std::clamp(elapsed, 0.0f, 83.333336f));
}

Vurne::ITexture* SpriteFixture::makeQuarters()
{
    return makeTexture(16, 8, [](int x, int y) -> uint32_t {
        static const uint32_t colours[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
        // The lower half adds 2 and the right half adds 1, so pixel (12, 5) takes entry 3, white.
        return colours[(y >= 4 ? 2 : 0) + (x >= 8 ? 1 : 0)];
    });
}

CSprite* SpriteFixture::addSprite(Vurne::ITexture* texture, int priority)
{
    const int32_t* size = texture ? texture->GetSize() : nullptr;
    const int rect[4] = {0, 0, size ? size[0] : 0, size ? size[1] : 0};
    auto* sprite = new CSprite(texture, rect);
    sprite->create();
    mainTask().addObject(sprite);
    mainTask().addDrawObject(sprite, priority);
    m_sprites.push_back(sprite);
    return sprite;
}

CRecordingSpriteObject* SpriteFixture::record(CSprite& sprite)
{
    auto* recorder = new CRecordingSpriteObject();
    // The old object has to be released before the pointer is overwritten. The sprite then owns
    // the recorder, and the caller gets a pointer without a reference of its own.
    Vurne::SafeRelease(sprite.spriteObject);
    sprite.spriteObject = recorder;
    return recorder;
}

Vurne::ITexture* SpriteFixture::drawFrame(uint32_t ms)
{
    Vaskel::CTask& task = mainTask();
    beginScreen();
    task.updateWorldMatrix();
    task.buildDrawLists();
    task.render();
    // Updates come after the drawing, so the returned image shows the state from before them. They
    // use the timing set by the previous nextFrame; for the first frame that is the call in
    // startApp.
    task.updateObjects();
    nextFrame(ms);
    return device().GetBackBuffer();
}

Vurne::ITexture* SpriteFixture::beginScreen()
{
    device().BeginScene();
    const uint32_t transparent = 0;
    device().Clear(1, &transparent);
    return device().GetBackBuffer();
}

std::vector<uint32_t> SpriteFixture::pixels(Vurne::ITexture* texture)
{
    return RenderTest::PixelWordsOf(texture);
}

void SpriteFixture::expectGolden(const std::string& name, Vurne::ITexture* texture)
{
    EXPECT_TRUE(Golden::matchesTexture(texture, TestPaths::dataDir() / "sprite" / (name + ".png")));
}
