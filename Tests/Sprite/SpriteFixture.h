#pragma once
// Runs sprites under a real application on a headless core with the test
// clock: a 160 x 120 screen, the CPU renderer, the surface registry and the
// sound-group manager. Frames are stepped the way the main loop times them,
// and a task can draw its sprites into its screen target for golden images.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "App/CApp.h"
#include "App/CTask.h"
#include "CHeadlessApp.h"
#include "RecordingSpriteObject.h"
#include "RenderTestSupport.h"
#include "Sprite/CSprite.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"

class SpriteFixture : public testing::Test {
public:
    static constexpr int kScreenWidth = 160;
    static constexpr int kScreenHeight = 120;

    void SetUp() override;
    void TearDown() override;
    // The application with a screen of width x height and its task "MAIN" on top.
    void startApp(int width, int height);

    Vaskel::CApp& app() { return *Vaskel::CApp::instance; }
    Vurne::IRenderDevice& device() { return *Vaskel::CApp::instance->renderDevice; }
    Vaskel::CTask& mainTask();

    // Moves the clock and sets the frame timing of one frame of ms milliseconds.
    void nextFrame(uint32_t ms);
    // A w x h texture filled from colourAt(x, y) -> 0xAABBGGRR; one reference.
    template <class Fn>
    Vurne::ITexture* makeTexture(int w, int h, Fn colourAt);
    // A 16 x 8 texture: a colour per quarter, opaque.
    Vurne::ITexture* makeQuarters();
    // A textured sprite over the whole texture, created, in the main task's lists.
    Vaskel::CSprite* addSprite(Vurne::ITexture* texture, int priority = 0);
    // Puts a recording object in place of the sprite's sprite object.
    CRecordingSpriteObject* record(Vaskel::CSprite& sprite);
    // One frame of the main task as the application draws it (world
    // matrices, draw lists, render pass, updates); the back buffer.
    Vurne::ITexture* drawFrame(uint32_t ms = 16);
    // Binds the back buffer and clears it to transparent black; the back buffer.
    Vurne::ITexture* beginScreen();
    // Pixels of a texture as 0xAABBGGRR words, row by row.
    std::vector<uint32_t> pixels(Vurne::ITexture* texture);
    // Compares with Tests/Data/sprite/<name>.png; VASKEL_UPDATE_GOLDEN=1 writes it.
    void expectGolden(const std::string& name, Vurne::ITexture* texture);

private:
    std::optional<CHeadlessApp> m_headless;
    std::vector<Vaskel::CSprite*> m_sprites;
};

template <class Fn>
Vurne::ITexture* SpriteFixture::makeTexture(int w, int h, Fn colourAt)
{
    return RenderTest::MakeTexture(device(), w, h, colourAt);
}
