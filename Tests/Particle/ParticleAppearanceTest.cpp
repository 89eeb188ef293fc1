// Size, colour and animation of particles: stages that repeat every cycle,
// the start kept without a life, alpha-only stages, sizes relative to the
// texture, and animations with and without loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "ParticleTestSupport.h"
#include "RenderTestSupport.h"
#include "TestFiles.h"
#include "TestPaths.h"

namespace {

using namespace ParticleTest;
using Vaskel::CParticle;
using Vaskel::SParticleDefinition;
using Vaskel::SParticleParameter;
using Vaskel::Particle::CParticleObject;

// Each test changes a one-particle definition, advances the system by fixed steps and reads the
// first particle's scale, colour or source rectangle.
class ParticleAppearanceTest : public ParticleFixture {
protected:
    ParticleAppearanceTest() : folder(TestPaths::makeTempDir("particle-appearance")) {}

    // Makes a system and sets it playing from its start. Returns null if it can't be made, so
    // callers assert on the result before using it.
    CParticle* started(const SParticleDefinition& definition)
    {
        CParticle* system = make(definition);
        if (!system) return nullptr;
        system->restart();
        system->play();
        return system;
    }
    // Needs at least one live particle, because front() on an empty list is undefined. The
    // reference is only good while that particle exists.
    static const CParticleObject& first(CParticle* system) { return *system->particles().front(); }

    // Writes an opaque white PNG with four bytes a pixel and returns its path. The file name is
    // fixed, so a second call in the same test replaces the first image.
    std::string writeTexture(int width, int height)
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 4), 255);
        std::vector<uint8_t> png;
        Vurne::EncodePng(pixels.data(), width, height, width * 4, png);
        TestFiles::writeBytes(folder / "texture.png", png);
        return (folder / "texture.png").string();
    }

    std::filesystem::path folder;
};

// The size runs from 1, 1 to 3, 5 in 500 ms and then starts over.
TEST_F(ParticleAppearanceTest, SizeStagesRepeatEveryCycle)
{
    SParticleDefinition definition = makeDefinition(1);
    auto& p = definition.parameter;
    p.sprite_size_use_end = 1;
    p.sprite_size_end = {3.0f, 5.0f, 0, 0.0f, 0.0f, 0};
    p.sprite_size_frame = {1, 500, 0, 0};
    // A life of 5000 ms keeps the particle alive well past one size cycle.
    p.occur_use_particle_age = 1;
    p.occur_particle_age.value = 5000;
    CParticle* system = started(definition);
    ASSERT_NE(system, nullptr);
    // At 250 ms the size is halfway, 2 and 3. At 500 ms the end size itself shows, not the start
    // of the next cycle. The last step reaches 950 ms, which is 0.9 of the second cycle: 1 + 2 *
    // 0.9 = 2.8 and 1 + 4 * 0.9 = 4.6.
    const struct {
        float step;
        float x;
        float y;
    } frames[] = {{250.0f, 2.0f, 3.0f}, {250.0f, 3.0f, 5.0f}, {250.0f, 2.0f, 3.0f}, {200.0f, 2.8f, 4.6f}};
    for (const auto& frame : frames) {
        system->advance(frame.step);
        EXPECT_NEAR(first(system).scale().size.x, frame.x, 1e-4f);
        EXPECT_NEAR(first(system).scale().size.y, frame.y, 1e-4f);
    }
}

// No particle life is set, so the end size and end colour are never approached, however long the
// system runs.
TEST_F(ParticleAppearanceTest, WithoutALifeTheStartIsKeptTimesTheSystemColour)
{
    SParticleDefinition definition = makeDefinition(1);
    auto& p = definition.parameter;
    p.sprite_size_use_end = 1;
    p.sprite_size_end = {9.0f, 9.0f, 0, 0.0f, 0.0f, 0};
    p.sprite_color_start = {255, 102, 51, 204};
    p.sprite_color_use_end = 1;
    p.sprite_color_end = {0, 0, 0, 0};
    CParticle* system = started(definition);
    ASSERT_NE(system, nullptr);
    system->setColor({0.5f, 1.0f, 1.0f});
    system->setAlpha(0.5f);
    for (int frame = 0; frame < 30; ++frame) system->advance(16.0f);
    EXPECT_EQ(first(system).scale().size, Vurne::Vector2D(1.0f, 1.0f));
    // Start colour over 255, times the system's colour and alpha: red 1 * 0.5, green 102 / 255 =
    // 0.4, blue 51 / 255 = 0.2, alpha 204 / 255 * 0.5 = 0.4.
    const Vurne::Vector4D& c = first(system).color().colour;
    EXPECT_NEAR(c.x, 0.5f, 1e-5f);
    EXPECT_NEAR(c.y, 0.4f, 1e-5f);
    EXPECT_NEAR(c.z, 0.2f, 1e-5f);
    EXPECT_NEAR(c.w, 0.4f, 1e-5f);
}

// The middle and end stages name green and blue, but with only_alpha set just their alpha counts
// and the particle stays red.
TEST_F(ParticleAppearanceTest, OnlyAlphaStagesKeepTheColourBefore)
{
    SParticleDefinition definition = makeDefinition(1);
    auto& p = definition.parameter;
    p.sprite_color_start = {255, 0, 0, 255};
    p.sprite_color_use_middle = 1;
    p.sprite_color_middle = {0, 255, 0, 0};
    p.sprite_color_middle_timing = 0.5f;
    p.sprite_color_middle_only_alpha = 1;
    p.sprite_color_use_end = 1;
    p.sprite_color_end = {0, 0, 255, 255};
    p.sprite_color_end_only_alpha = 1;
    p.sprite_color_frame = {1, 1000, 0, 0};
    p.occur_use_particle_age = 1;
    p.occur_particle_age.value = 5000;
    CParticle* system = started(definition);
    ASSERT_NE(system, nullptr);
    // The middle stage lies at half of the 1000 ms cycle, so alpha falls from 1 to 0 at 500 ms and
    // climbs back, passing 0.5 at 250 and 750 ms.
    const struct {
        float step;
        float alpha;
    } frames[] = {{250.0f, 0.5f}, {250.0f, 0.0f}, {250.0f, 0.5f}};
    for (const auto& frame : frames) {
        system->advance(frame.step);
        const Vurne::Vector4D& c = first(system).color().colour;
        EXPECT_NEAR(c.x, 1.0f, 1e-5f);
        EXPECT_EQ(c.y, 0.0f);
        EXPECT_EQ(c.z, 0.0f);
        EXPECT_NEAR(c.w, frame.alpha, 1e-5f);
    }
}

// With sprite_size_start_exe_type 0 the start size is a factor of the texture: 0.5 of 64 by 32
// gives 32 by 16. The size is already set when the system is made, so no step is needed.
TEST_F(ParticleAppearanceTest, RelativeStartSizeTakesTheTextureSize)
{
    SParticleDefinition definition = makeDefinition(1);
    definition.textureNames = {writeTexture(64, 32)};
    auto& p = definition.parameter;
    p.sprite_size_start = {0.5f, 0.5f, 0, 0.0f, 0.0f, 0};
    p.sprite_size_start_exe_type = 0;
    CParticle* system = make(definition);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(first(system).scale().size, Vurne::Vector2D(32.0f, 16.0f));
}

// Three frames of 100 ms: without loop the last frame stays, with loop the
// animation starts again; not playing shows the start frame all along.
TEST_F(ParticleAppearanceTest, AnimationStepsThroughItsFrames)
{
    const std::string frames = (folder / "sheet.txt").string();
    // The first line ends in a carriage return and line feed, so mixed line ends are covered too.
    TestFiles::writeText(frames, "100,0,0,8,8\r\n100,8,0,8,8\n100,16,0,8,8\n");
    // The first 100 ms step still shows the first frame, so step n shows frame n. With loop, step
    // 4 is back at x 0; without it, steps 4 and 5 stay at 16.
    const struct {
        const char* name;
        int loop;
        int noAnim;
        std::vector<float> x;  // the source x after each 100 ms frame
    } cases[] = {
        {"once", 0, 0, {0.0f, 8.0f, 16.0f, 16.0f, 16.0f}},
        {"loop", 1, 0, {0.0f, 8.0f, 16.0f, 0.0f, 8.0f}},
        {"still", 1, 1, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SParticleDefinition definition = makeDefinition(1);
        auto& p = definition.parameter;
        setText(p.animation_filename, sizeof p.animation_filename, frames);
        p.animation_loop = c.loop;
        p.is_no_anim = c.noAnim;
        CParticle* system = started(definition);
        ASSERT_NE(system, nullptr);
        // Makes sure the sheet was read in full before the x values are compared.
        ASSERT_EQ(system->animationFrames().size(), 3u);
        for (float x : c.x) {
            system->advance(100.0f);
            // Element 0 of the source rectangle is the x of the frame and element 2 its width,
            // which is 8 in all three frames.
            EXPECT_EQ(first(system).sourceRect()[0], x);
            EXPECT_EQ(first(system).sourceRect()[2], 8.0f);
        }
    }
}

}  // namespace
