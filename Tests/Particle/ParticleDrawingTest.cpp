// Particle systems drawn in 2D by the CPU renderer, compared with golden
// images: a circle of eight particles placed without random draws, squares
// that spin and fall onto a ground, and a particle drawn from a font glyph.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ParticleTestSupport.h"
#include "RenderTestSupport.h"
#include "TestPaths.h"
#include "Text/CFont.h"
#include "Text/CFontPool.h"

namespace {

using namespace ParticleTest;
using Vaskel::CParticle;
using Vaskel::SParticleDefinition;

class ParticleDrawingTest : public ParticleFixture {
protected:
    ParticleDrawingTest() : folder(TestPaths::makeTempDir("particle-drawing")) {}

    // A 4 x 4 PNG: white with a red top-left texel, so that orientation shows.
    std::string writeTexture()
    {
        std::vector<uint8_t> pixels(4 * 4 * 4, 255);
        pixels[1] = pixels[2] = 0;
        std::vector<uint8_t> png;
        Vurne::EncodePng(pixels.data(), 4, 4, 16, png);
        const std::string path = (folder / "dot.png").string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        return path;
    }
    // Runs one frame of the system and draws it into a cleared back buffer.
    Vurne::ITexture* draw(CParticle* system)
    {
        system->set3DMode(0);
        system->restart();
        system->play();
        system->advance(16.0f);
        system->updateWorldMatrix();
        system->prepareRender();
        Vurne::IRenderDevice& device = testApp.device();
        device.BeginScene();
        const uint32_t black = 0xFF000000u;
        device.Clear(1, &black);
        system->render();
        return device.GetBackBuffer();
    }

    std::filesystem::path folder;
};

// A font whose every glyph is the 8 x 8 picture at (8, 0) of one 16 x 8
// page: a cross on the right half, nothing on the left.
class CPageFont final : public Vaskel::CFont {
public:
    explicit CPageFont(Vurne::IRenderDevice& device) : CFont(1)
    {
        page = RenderTest::MakeTexture(device, 16, 8, [](int x, int y) {
            return x >= 8 && (x - 8 == y || x - 8 == 7 - y) ? 0xFFFFFFFFu : 0x00000000u;
        });
    }
    ~CPageFont() override { page->Release(); }
    void clear() override {}
    Vaskel::SGlyphInfo getGlyph(uint16_t code, int) override
    {
        codes.push_back(code);
        Vaskel::SGlyphInfo info;
        info.texture = page;
        info.x = 8;
        info.width = 8;
        info.height = 8;
        return info;
    }
    void getMaxGlyphSize(int& width, int& height) override { width = height = 8; }
    void flush() override {}
    void clearCache() override {}

    Vurne::ITexture* page;
    std::vector<uint16_t> codes;
};

TEST_F(ParticleDrawingTest, CircleOfEight)
{
    SParticleDefinition definition = makeDefinition(8);
    definition.textureNames = {writeTexture()};
    auto& p = definition.parameter;
    p.location_use_bounding_circle = 1;
    p.location_circle_radius = 160.0f;
    p.location_circle_rotate = {0.0f, 0.0f, 1.0f};
    p.sprite_size_start = {48.0f, 48.0f, 0, 0.0f, 0.0f, 0};
    p.sprite_color_start = {255, 200, 100, 255};
    CParticle* system = make(definition);
    ASSERT_NE(system, nullptr);
    RenderTest::ExpectGolden("particle-circle-8", draw(system));
}

// Five spinning squares placed without random draws fall under gravity and
// come to rest on a ground: spin, fall and bounce as drawn after a second.
TEST_F(ParticleDrawingTest, SpinningSquaresFallOntoTheGround)
{
    SParticleDefinition definition = makeDefinition(5);
    definition.textureNames = {writeTexture()};
    auto& p = definition.parameter;
    p.location_use_bounding_circle = 1;
    p.location_circle_radius = 180.0f;
    p.location_circle_rotate = {0.0f, 0.0f, 1.0f};
    p.sprite_size_start = {40.0f, 40.0f, 0, 0.0f, 0.0f, 0};
    p.sprite_color_start = {120, 220, 255, 255};
    p.rotate_z.velocity.value = 3.0f;
    p.rotate_z.resist.value = 0.02f;
    p.move_use_gravity = 1;
    p.move_gravity_acceleration = 0.5f;
    p.move_gravity_factor = 1.0f;
    p.move_use_earth = 1;
    p.move_earth_height = -150.0f;
    p.move_earth_restitution = 0.4f;
    p.move_earth_touch_action = 1;
    CParticle* system = make(definition);
    ASSERT_NE(system, nullptr);
    system->set3DMode(0);
    system->restart();
    system->play();
    for (int frame = 0; frame < 60; ++frame) system->advance(16.0f);
    for (const auto* particle : system->particles()) {
        EXPECT_GE(particle->motion().position.y, -150.0f);
        EXPECT_NE(particle->rotation(2).angle, 0.0f);
    }
    system->updateWorldMatrix();
    system->prepareRender();
    Vurne::IRenderDevice& device = testApp.device();
    device.BeginScene();
    const uint32_t black = 0xFF000000u;
    device.Clear(1, &black);
    system->render();
    RenderTest::ExpectGolden("particle-spin-fall", device.GetBackBuffer());
}

TEST_F(ParticleDrawingTest, GlyphParticleDrawsItsGlyphFromThePage)
{
    Vaskel::CApp* app = testApp.app;
    app->fontPool = new Vaskel::CFontPool(&testApp.device(), nullptr);
    auto* font = new CPageFont(testApp.device());
    SParticleDefinition definition = makeDefinition(1);
    definition.textureNames = {"font:\u266A"};
    auto& p = definition.parameter;
    setText(p.font_name, sizeof p.font_name, "Page");
    p.font_size = 8;
    // Relative size: the glyph's 8 x 8 rectangle times 40.
    p.sprite_size_start = {40.0f, 40.0f, 0, 0.0f, 0.0f, 0};
    p.sprite_size_start_exe_type = 0;
    font->addRef();
    app->fontPool->addFont("ParticleFont_Page_8_0", font);
    {
        CParticle* system = make(definition);
        ASSERT_NE(system, nullptr);
        EXPECT_EQ(system->texture(0), font->page);
        EXPECT_EQ(font->codes.front(), 0x266A);
        const auto* particle = system->particles().front();
        EXPECT_FLOAT_EQ(particle->sourceRect()[0], 8.0f);
        EXPECT_FLOAT_EQ(particle->scale().size.x, 320.0f);
        RenderTest::ExpectGolden("particle-glyph", draw(system));
        systems.clear();
    }
    font->release();
    app->fontPool->release();
    app->fontPool = nullptr;
}

}  // namespace
