// Particle systems drawn in 2D by the CPU renderer, compared with golden
// images: a circle of eight particles placed without random draws.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../Vurne/RenderTestSupport.h"
#include "ParticleTestSupport.h"
#include "TestPaths.h"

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

}  // namespace
