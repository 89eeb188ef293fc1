// What a particle system gives the device: the per-texture state and
// constants, the quads and trail strips written into the batches, and the
// draw commands of the 3D path.
#include <gtest/gtest.h>

#include <cstring>

#include "ParticleTestSupport.h"
#include "Scene/CScene.h"
#include "Vurne/IConstantBufferSet.h"
#include "Vurne/IDeviceState.h"
#include "Vurne/IParticleBatch.h"

namespace {

using namespace ParticleTest;
using Vaskel::CParticle;
using Vaskel::SParticleDefinition;

using ParticleRenderingTest = ParticleFixture;

// The rows agree with a base of 1, 2 or 3 for colour modes 3, 4 and 2, used as it is for blend
// modes 0 to 2, with 3 * (blend - 2) added for the higher modes shown. Colour 4 with blend 4 gives
// 2 + 6 = 8, and colour 3 with blend 20 gives 1 + 54 = 55. Colour 0 gives 0 in its three rows,
// whether the blend mode is 3, 21 or -1.
TEST_F(ParticleRenderingTest, ShaderVariantFollowsColourAndBlendModes)
{
    const struct {
        int colourMode, blendMode, variant;
    } cases[] = {{4, 1, 2}, {3, 0, 1}, {2, 2, 3}, {0, 3, 0}, {4, 4, 8}, {3, 20, 55}, {0, 21, 0}, {0, -1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Vaskel::particleShaderVariant(c.colourMode, c.blendMode), c.variant)
            << "colour " << c.colourMode << " blend " << c.blendMode;
}

TEST_F(ParticleRenderingTest, DeviceStateOfEachTextureFollowsTheSpriteSettings)
{
    const struct {
        const char* name;
        int blendMode, culcMode, culling;
        // In these rows rasterMode is 2 minus the culling setting. The variant of mode 7 is its
        // base 1 plus 3 * (7 - 2); modes 25 and -3 get the same variant as mode 1, so an
        // out-of-range mode adds nothing.
        int variant, rasterMode;
        // Additive and alpha differ only in the fourth value, 1 against 5.
        int blendRow[4];  // the first four values given to the blend state
    } cases[] = {
        {"alpha", 1, 0, 0, 2, 2, {1, 0, 4, 5}},
        {"additive, added colour", 2, 1, 1, 3, 1, {1, 0, 4, 1}},
        {"destination-reading mode takes the alpha row", 7, 2, 2, 1 + 3 * 5, 0, {1, 0, 4, 5}},
        {"mode above 20 sets no blend", 25, 0, 0, 2, 2, {0, 0, 0, 0}},
        {"negative mode sets no blend", -3, 0, 0, 2, 2, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SParticleDefinition definition = makeDefinition(4);
        definition.textureNames = {"a.png", "b.png"};
        // Kept equal to the length of textureNames, since the loop below asks for a state and a
        // constant set for both textures.
        definition.parameter.texture_count = 2;
        definition.parameter.sprite_blend_mode = c.blendMode;
        definition.parameter.sprite_color_culc_mode = c.culcMode;
        definition.parameter.sprite_culling_aspect = c.culling;
        CParticle* system = make(definition);
        ASSERT_NE(system, nullptr);
        for (int i = 0; i < 2; ++i) {
            const Vurne::SDeviceStateRecord& state = system->deviceState(i)->GetRecord();
            EXPECT_EQ(state.program, 54);
            EXPECT_EQ(state.variant, c.variant);
            EXPECT_EQ(state.rasterMode, c.rasterMode);
            // This is what sets the two states apart; the other values checked here are the same
            // for both textures.
            EXPECT_EQ(state.textures[0], system->texture(i));
            EXPECT_EQ(state.samplers[5].filter, 1);
            EXPECT_EQ(state.samplers[5].address, 0);
            EXPECT_TRUE(state.finalized);
            for (int v = 0; v < 4; ++v) EXPECT_EQ(state.blendStateSeparate[v], c.blendRow[v]);
            // The texture matrix, transposed, at register 8 of vertex buffer 0.
            const uint8_t* constants = system->constantSet(i)->GetBuffer(0)->GetData();
            float matrix[16];
            // A register is four floats, 16 bytes, so register 8 starts at byte 128. Copying out
            // of the byte buffer avoids reading floats through a pointer of another type.
            std::memcpy(matrix, constants + 8 * 16, sizeof matrix);
            // These four entries map x to 0.5x + 0.5 and y to -0.5y + 0.5, taking the range -1 to
            // 1 onto 0 to 1 with y flipped: (-1, 1) becomes (0, 0) and (1, -1) becomes (1, 1).
            // Being transposed, the matrix has its offsets at 3 and 7, not 12 and 13.
            EXPECT_FLOAT_EQ(matrix[0], 0.5f);
            EXPECT_FLOAT_EQ(matrix[3], 0.5f);
            EXPECT_FLOAT_EQ(matrix[5], -0.5f);
            EXPECT_FLOAT_EQ(matrix[7], 0.5f);
        }
    }
}

TEST_F(ParticleRenderingTest, DitherReachesEveryTextureAndLaterChildren)
{
    CParticle* system = make(makeDefinition(2));
    ASSERT_NE(system, nullptr);
    system->setDither(1, 4, 4, "");
    float flag = 0.0f;
    // Byte 12 is the fourth float of the buffer's first register.
    std::memcpy(&flag, system->constantSet(0)->GetPixelBuffer(0)->GetData() + 12, sizeof flag);
    EXPECT_FLOAT_EQ(flag, 1.0f);
    EXPECT_NE(system->deviceState(0)->GetRecord().textures[5], nullptr);
    // Switching off has to undo both halves, the flag and the texture in slot 5, so that no dither
    // texture stays bound.
    system->setDither(0, 4, 4, "");
    std::memcpy(&flag, system->constantSet(0)->GetPixelBuffer(0)->GetData() + 12, sizeof flag);
    EXPECT_FLOAT_EQ(flag, 0.0f);
    EXPECT_EQ(system->deviceState(0)->GetRecord().textures[5], nullptr);
}

// Drives a system by hand through whole frames, so the tests can read the batches between them.
class ParticleBatchTest : public ParticleFixture {
protected:
    // Advances by dt, then runs the frame's matrices and preparation.
    static void frame(CParticle* system, float dt)
    {
        // The clock moves first, so that the matrices and the vertices prepared after them belong
        // to the new time. Vertex counts read after this call are those of this frame alone.
        system->advance(dt);
        system->updateWorldMatrix();
        system->prepareRender();
    }
};

TEST_F(ParticleBatchTest, OnlyStartedParticlesWriteQuads)
{
    SParticleDefinition definition = makeDefinition(3);
    definition.parameter.occur_use_delay = 1;
    definition.parameter.occur_delay.value = 100;  // starts at 100, 200, 300 ms
    CParticle* system = make(definition);
    ASSERT_NE(system, nullptr);
    system->set3DMode(0);
    system->restart();
    system->play();
    frame(system, 50.0f);
    // At 50 ms the first particle is still waiting.
    EXPECT_EQ(system->batch(0)->GetVertexCount(), 0u);
    frame(system, 100.0f);
    // The clock is at 150 ms: one particle has started, and a quad takes four vertices.
    EXPECT_EQ(system->batch(0)->GetVertexCount(), 4u);
    frame(system, 200.0f);
    // At 350 ms all three have started. The count is 3 * 4 and not 4 + 12, because each frame
    // writes the batch afresh.
    EXPECT_EQ(system->batch(0)->GetVertexCount(), 12u);
}

TEST_F(ParticleBatchTest, TrailStripHasThreeVerticesPerRowOnceTwoPointsAreRecorded)
{
    // polyline_num sets the rows, three vertices each, so four rows give 12 although only two
    // trail points exist by then. With a single row nothing is written, even with those two points
    // recorded.
    const struct {
        const char* name;
        int points;
        unsigned vertices;
    } cases[] = {{"four rows", 4, 12u}, {"single point draws nothing", 1, 0u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SParticleDefinition definition = makeDefinition(1);
        definition.parameter.polyline_num = c.points;
        definition.parameter.polyline_shulink_tail_enable = 1;
        CParticle* system = make(definition);
        ASSERT_NE(system, nullptr);
        system->restart();
        system->play();
        frame(system, 1.0f);
        EXPECT_EQ(system->batch(0)->GetVertexCount(), 0u);  // one point is no strip yet
        // The second frame records the second trail point, the least a strip needs.
        frame(system, 100.0f);
        EXPECT_EQ(system->particles().front()->trail().size(), 2u);
        EXPECT_EQ(system->batch(0)->GetVertexCount(), c.vertices);
    }
}

TEST_F(ParticleBatchTest, TrailKeepsOnlyItsTime)
{
    SParticleDefinition definition = makeDefinition(1);
    definition.parameter.polyline_num = 4;
    definition.parameter.polyline_time = 250.0f;
    CParticle* system = make(definition);
    ASSERT_NE(system, nullptr);
    system->restart();
    system->play();
    // Ten frames record points up to 1000 ms. With 250 ms allowed, those at 800, 900 and 1000
    // remain, a span of 200; keeping the one at 700 would make it 300.
    for (int i = 0; i < 10; ++i) frame(system, 100.0f);
    const auto& trail = system->particles().front()->trail();
    // The front of the trail is the oldest point and the back the newest.
    EXPECT_LE(trail.back().time - trail.front().time, 250.0f);
    EXPECT_EQ(trail.size(), 3u);
}

TEST_F(ParticleBatchTest, ThreeDModeHandsTheSceneOneCommandPerTextureWhichItDiscards)
{
    SParticleDefinition definition = makeDefinition(4);
    definition.textureNames = {"a.png", "b.png", "c.png"};
    definition.parameter.texture_count = 3;
    definition.parameter.sprite_blend_mode = 9;
    CParticle* system = make(definition);
    ASSERT_NE(system, nullptr);
    system->restart();
    system->play();
    Vaskel::CScene* scene = testApp.scene();
    ASSERT_NE(scene, nullptr);
    frame(system, 16.0f);
    system->submitToScene(scene);
    ASSERT_EQ(scene->getDrawCommands().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const Vaskel::SDrawCommand& command = scene->getDrawCommands()[static_cast<size_t>(i)];
        // Commands come in texture order and refer to the system's own batch, state and constants
        // instead of copies, so the system must outlive them.
        EXPECT_EQ(command.particle, system->batch(i));
        EXPECT_EQ(command.state, system->deviceState(i));
        EXPECT_EQ(command.constants, system->constantSet(i));
        // One frame and its submission commit each constant set once, not once per particle.
        EXPECT_EQ(system->constantSet(i)->GetCommitCount(), 1);
    }
    // With 3D rendering off the scene drops the commands unrun.
    scene->render(nullptr);
    EXPECT_TRUE(scene->getDrawCommands().empty());
    // No begin on the state shows that the commands were thrown away, not executed.
    EXPECT_EQ(system->deviceState(0)->GetRecord().beginCount, 0);

    // Faded out, the system hands the scene nothing.
    system->setAlpha(0.0f);
    // The list was emptied by the render above, so anything found in it now would come from this
    // call.
    system->submitToScene(scene);
    EXPECT_TRUE(scene->getDrawCommands().empty());
}

}  // namespace
