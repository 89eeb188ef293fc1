// The lighting handlers and material operations of a model subset: what
// each setting leaves in the recorded draw states, blocks and constants.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "Model/SubsetMaterial.h"
#include "ModelRenderTestSupport.h"
#include "Vurne/ITexture.h"

using namespace Vaskel;
using ModelTest::finalizedSubset;

namespace {

using Words = std::vector<int>;

// Copies a plain array from a record so that the tests can compare it as a whole and see all
// values on a failure. The count must not exceed the array's length.
Words words(const int* values, int count)
{
    return Words(values, values + count);
}

// The nine depth-stencil words that the front, G-buffer and back-face states share, whatever the
// lighting, blend or cull mode under test.
const Words kDepthStencil{1, 1, 3, 1, 255, 0, 7, 2, 0};

// Reads the eleven words of the separate blend call. They are all zero when that call was never
// made.
Words blendOf(Vurne::IDeviceState* state)
{
    return words(state->GetRecord().blendStateSeparate, 11);
}

// The order here fixes the meaning of the expected lists below: {0, 0, 1, 0, 0, 0} is a block with
// castSelfShadow alone.
Words passFlags(const SSubsetRenderState& block)
{
    return {block.drawToGBuffer,     block.drawForward,    block.castSelfShadow,
            block.receiveSelfShadow, block.castDropShadow, block.receiveDropShadow};
}

// Reads the four floats at row 8 of pixel buffer 0, with 16 bytes a row, so from byte 128. The
// subset must have its constants, which a finalized one has.
std::array<float, 4> shadowMask(SModelSubset& subset)
{
    std::array<float, 4> mask{};
    std::memcpy(mask.data(), subset.constants->GetPixelBuffer(0)->GetData() + 8 * 16, sizeof(mask));
    return mask;
}

// The render fixture is declared first, so it exists before the subset is built and is destroyed
// after it.
class SubsetRenderState : public testing::Test {
protected:
    ModelTest::RenderFixture fixture;
    SModelSubset subset = finalizedSubset();
};

// One row per lighting value as passed in. storedBlend is the blend mode found in the block
// afterwards, which can differ from the requested 0.
struct SLightingCase {
    int lighting;
    int program;
    int storedBlend;
    bool gbuffer;
};

class LightingTable : public SubsetRenderState, public testing::WithParamInterface<SLightingCase> {};

TEST_P(LightingTable, ProgramStencilAndGBuffer)
{
    const SLightingCase c = GetParam();
    // The arguments after the subset are blend mode, lighting, cull mode and shadow attribute.
    ASSERT_EQ(setSubsetRenderState(&subset, 0, c.lighting, 0, 0), 0);
    const SSubsetRenderState& settings = subset.renderStates[0];
    const int stored = c.lighting & 0xFF;  // only the low byte selects the lighting
    EXPECT_EQ(settings.lighting, stored);
    EXPECT_EQ(settings.blendMode, c.storedBlend);
    EXPECT_EQ(passFlags(settings), (Words{0, 1, 0, 0, 0, 0}));
    const Vurne::SDeviceStateRecord& r = subset.deviceState->GetRecord();
    EXPECT_EQ(r.program, c.program);
    EXPECT_EQ(r.variant, 0);
    EXPECT_EQ(r.stencilReference, stored);
    EXPECT_EQ(words(r.depthStencilState, 9), kDepthStencil);
    // Must hold before the block below reads the G-buffer state.
    ASSERT_EQ(subset.gbufferState != nullptr, c.gbuffer);
    if (c.gbuffer) {
        const Vurne::SDeviceStateRecord& g = subset.gbufferState->GetRecord();
        EXPECT_EQ(g.program, c.program);
        EXPECT_EQ(g.variant, 1);
        EXPECT_EQ(g.stencilReference, stored);
        EXPECT_EQ(g.rasterMode, 0);
        EXPECT_EQ(words(g.depthStencilState, 9), kDepthStencil);
        EXPECT_EQ(words(g.colorWriteMask, 4), (Words{1, 1, 1, 1}));
        // The G-buffer state uses the subset's own constant buffers and not a copy, so a changed
        // constant shows in both. Its settings sit in block 1, which has only drawToGBuffer set.
        EXPECT_EQ(subset.gbufferState->GetConstantBufferSet(), subset.constants);
        EXPECT_EQ(passFlags(subset.renderStates[1]), (Words{1, 0, 0, 0, 0, 0}));
    }
}

// Lighting 3 turns the requested blend 0 into 1 and therefore gets no G-buffer state. The value
// 0x104 has the low byte 4 and must give the same result as 4.
INSTANTIATE_TEST_SUITE_P(Handlers, LightingTable,
                         testing::Values(SLightingCase{1, 45, 0, true}, SLightingCase{2, 46, 0, true},
                                         SLightingCase{3, 47, 1, false}, SLightingCase{4, 50, 0, true},
                                         SLightingCase{0x104, 50, 0, true}));

// frontRaster is the raster mode of the main state, backFace whether a second state for the back
// faces is expected.
struct SBlendCase {
    int blend;
    int cull;
    Words blendWords;  // empty: no blend call
    int frontRaster;
    bool backFace;
};

class BlendTable : public SubsetRenderState, public testing::WithParamInterface<SBlendCase> {};

TEST_P(BlendTable, BlendStateAndFaces)
{
    const SBlendCase c = GetParam();
    // Lighting 1 and shadow attribute 2 stay fixed, so differences between the rows come from
    // blend and cull mode alone.
    ASSERT_EQ(setSubsetRenderState(&subset, c.blend, 1, c.cull, 2), 0);
    const Words untouched(11, 0);
    EXPECT_EQ(blendOf(subset.deviceState), c.blendWords.empty() ? untouched : c.blendWords);
    EXPECT_EQ(subset.deviceState->GetRecord().rasterMode, c.frontRaster);
    // A blended subset with cull mode 2 is split in two: a back-face state with raster mode 0 and
    // the main state with 1. In the other rows the main state simply takes the cull mode as its
    // raster mode.
    ASSERT_EQ(subset.backFaceState != nullptr, c.backFace);
    if (c.backFace) {
        const Vurne::SDeviceStateRecord& b = subset.backFaceState->GetRecord();
        EXPECT_EQ(b.rasterMode, 0);
        EXPECT_EQ(b.program, 45);
        EXPECT_EQ(b.stencilReference, 1);
        EXPECT_EQ(words(b.depthStencilState, 9), kDepthStencil);
        EXPECT_EQ(blendOf(subset.backFaceState), c.blendWords.empty() ? untouched : c.blendWords);
    }
    // Only blend mode 0 is drawn into the G-buffer.
    EXPECT_EQ(subset.gbufferState != nullptr, c.blend == 0);
}

// Mode 7 has no blend setting of its own: no blend call is recorded, yet it counts as blended, so
// cull mode 2 still splits the faces.
INSTANTIATE_TEST_SUITE_P(Modes, BlendTable,
                         testing::Values(SBlendCase{0, 2, {0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1}, 2, false},
                                         SBlendCase{1, 2, {1, 0, 4, 5, 0, 1, 1, 1, 1, 1, 1}, 1, true},
                                         SBlendCase{1, 0, {1, 0, 4, 5, 0, 1, 1, 1, 1, 1, 1}, 0, false},
                                         SBlendCase{2, 2, {1, 0, 4, 1, 0, 1, 1, 1, 1, 1, 1}, 1, true},
                                         SBlendCase{3, 1, {1, 2, 4, 1, 0, 1, 1, 1, 1, 1, 1}, 1, false},
                                         SBlendCase{7, 2, {}, 1, true}));

// derived lists the self shadow map, self shadow, drop shadow map and drop shadow switches in that
// order. states says which of the five pass states exist. dropMapMask is left empty where there is
// no drop shadow map.
struct SShadowCase {
    int attribute;
    Words derived;  // words 9 to 12
    std::array<float, 4> mask;
    std::array<bool, 5> states;
    Words dropMapMask;
};

class ShadowTable : public SubsetRenderState, public testing::WithParamInterface<SShadowCase> {};

TEST_P(ShadowTable, PassStatesAndMask)
{
    const SShadowCase c = GetParam();
    ASSERT_EQ(setSubsetRenderState(&subset, 0, 1, 2, c.attribute), 0);
    const SSubsetRenderState& s = subset.renderStates[0];
    EXPECT_EQ(
        (Words{s.selfShadowMapEnabled, s.selfShadowEnabled, s.dropShadowMapEnabled, s.dropShadowEnabled}),
        c.derived);
    EXPECT_EQ(shadowMask(subset), c.mask);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(subset.passStates[i] != nullptr, c.states[i]) << "pass state " << i;

    // state indexes passStates and block indexes renderStates. They differ because pass states 2
    // and 3 share block 4.
    struct SExpected {
        size_t state;
        int program, variant;
        size_t block;
        Words flags;
    };
    const SExpected expected[] = {{0, 48, 2, 2, {0, 0, 1, 0, 0, 0}},
                                  {1, 56, 2, 3, {0, 0, 0, 1, 0, 0}},
                                  {2, 49, 0, 4, {0, 0, 0, 0, 1, 0}},
                                  {3, 49, 0, 4, {0, 0, 0, 0, 1, 0}},
                                  {4, 57, 0, 5, {0, 0, 0, 0, 0, 1}}};
    for (const SExpected& e : expected) {
        Vurne::IDeviceState* state = subset.passStates[e.state];
        // Whether a state should exist was checked by the loop above, so a null one is just passed
        // over here.
        if (!state) continue;
        const Vurne::SDeviceStateRecord& r = state->GetRecord();
        EXPECT_EQ(r.program, e.program) << "pass state " << e.state;
        EXPECT_EQ(r.variant, e.variant) << "pass state " << e.state;
        EXPECT_EQ(r.rasterMode, 2) << "pass state " << e.state;
        EXPECT_EQ(state->GetConstantBufferSet(), subset.constants);
        EXPECT_EQ(passFlags(subset.renderStates[e.block]), e.flags) << "block " << e.block;
        EXPECT_EQ(subset.renderStates[e.block].shadowAttribute, c.attribute);
    }
    // The drop shadow map is drawn with two states. The first writes the colour channel chosen by
    // the attribute with depth disabled; the second writes the first and last channels and uses
    // depth.
    if (Vurne::IDeviceState* first = subset.passStates[2]) {
        EXPECT_EQ(words(first->GetRecord().colorWriteMask, 4), c.dropMapMask);
        EXPECT_TRUE(first->GetRecord().depthDisabled);
        EXPECT_EQ(words(subset.passStates[3]->GetRecord().colorWriteMask, 4), (Words{1, 0, 0, 1}));
        EXPECT_EQ(words(subset.passStates[3]->GetRecord().depthState, 3), (Words{1, 1, 3}));
    }
    if (Vurne::IDeviceState* self = subset.passStates[1]) {
        EXPECT_EQ(words(self->GetRecord().depthState, 3), (Words{1, 0, 2}));
    }
    // Needs no null test, since each attribute in the table builds the drop shadow state, even 0.
    Vurne::IDeviceState* drop = subset.passStates[4];
    EXPECT_EQ(words(drop->GetRecord().blendState, 8), (Words{1, 0, 8, 0, 1, 1, 1, 1}));
    EXPECT_EQ(words(drop->GetRecord().depthState, 3), (Words{1, 0, 2}));
}

// Attribute 1 writes the second channel of the drop map and zeroes the third part of the mask;
// attribute 2 writes the third and zeroes the second. Attribute 1 also turns on self shadows,
// which zeroes the first part. Attribute 5 builds the drop map states but writes none of its
// middle channels and leaves the mask at ones.
INSTANTIATE_TEST_SUITE_P(
    Attributes, ShadowTable,
    testing::Values(
        SShadowCase{0, {0, 0, 0, 1}, {1, 1, 1, 1}, {false, false, false, false, true}, {}},
        SShadowCase{1, {1, 1, 1, 1}, {0, 1, 0, 1}, {true, true, true, true, true}, {0, 1, 0, 0}},
        SShadowCase{2, {0, 0, 1, 1}, {1, 0, 1, 1}, {false, false, true, true, true}, {0, 0, 1, 0}},
        SShadowCase{5, {0, 0, 1, 1}, {1, 1, 1, 1}, {false, false, true, true, true}, {0, 0, 0, 0}}));

TEST_F(SubsetRenderState, LoadedSubsetHasNoHandlerUntilALightingIsGiven)
{
    // Lighting 0 means keep the present one, and a freshly loaded subset has none; 9 has no
    // handler. Both fail before the block is changed, so it still equals a default one.
    EXPECT_EQ(setSubsetRenderState(&subset, 1, 0, 0, 0), -1);
    EXPECT_EQ(setSubsetRenderState(&subset, 1, 9, 0, 0), -1);
    const SSubsetRenderState fresh;
    EXPECT_EQ(std::memcmp(&subset.renderStates[0], &fresh, sizeof fresh), 0);
    // This state is built for each attribute in the shadow table, so a null here shows that
    // nothing was built.
    EXPECT_EQ(subset.passStates[4], nullptr);
}

TEST_F(SubsetRenderState, SameSettingsTwiceBuildNothing)
{
    ASSERT_EQ(setSubsetRenderState(&subset, 0, 2, 1, 1), 0);
    const auto before = subset.passStates;
    Vurne::IDeviceState* gbuffer = subset.gbufferState;
    // Resolves to the settings of the first call, 0, 2, 1, 1. Equal pointers afterwards show that
    // the states were kept and not released and built again.
    EXPECT_EQ(setSubsetRenderState(&subset, 0, 0, -1, -1), 0);
    EXPECT_EQ(subset.passStates, before);
    EXPECT_EQ(subset.gbufferState, gbuffer);
    // -1 and lighting 0 keep what the block has; a new blend mode rebuilds.
    EXPECT_EQ(setSubsetRenderState(&subset, 2, 0, -1, -1), 0);
    EXPECT_EQ(subset.renderStates[0].lighting, 2);
    EXPECT_EQ(subset.renderStates[0].cullMode, 1);
    EXPECT_EQ(subset.renderStates[0].shadowAttribute, 1);
    EXPECT_EQ(subset.gbufferState, nullptr);
}

// Lighting 3 stores blend 1 although 0 is requested, so with cull mode 2 the subset also gains a
// back-face state. The stored blend doesn't stick: asking for 0 with lighting 1 makes it opaque
// again.
TEST_F(SubsetRenderState, SwitchingToLightingThreeDropsTheGBufferState)
{
    ASSERT_EQ(setSubsetRenderState(&subset, 0, 1, 2, 2), 0);
    ASSERT_NE(subset.gbufferState, nullptr);
    ASSERT_EQ(setSubsetRenderState(&subset, 0, 3, 2, 2), 0);
    EXPECT_EQ(subset.gbufferState, nullptr);
    EXPECT_EQ(subset.renderStates[0].blendMode, 1);
    EXPECT_NE(subset.backFaceState, nullptr);
    // Back to opaque: the G-buffer state returns and the back faces go.
    ASSERT_EQ(setSubsetRenderState(&subset, 0, 1, 2, 2), 0);
    EXPECT_NE(subset.gbufferState, nullptr);
    EXPECT_EQ(subset.backFaceState, nullptr);
}

// A subset that was never finalized gets -1 from each operation, and nothing is built on it.
TEST_F(SubsetRenderState, UnfinalizedOrMissingSubsetsAreRefused)
{
    SModelSubset bare;
    EXPECT_EQ(setSubsetRenderState(&bare, 0, 1, 2, 2), -1);
    EXPECT_EQ(setSubsetRenderState(nullptr, 0, 1, 2, 2), -1);
    EXPECT_EQ(setSubsetSampler(&bare, 0, 1, 1), -1);
    EXPECT_EQ(setSubsetTexture(&bare, 0, nullptr), -1);
    EXPECT_EQ(resetSubsetMaterial(&bare), -1);
    EXPECT_EQ(bare.passStates[4], nullptr);
}

TEST_F(SubsetRenderState, ResetHandsTexturesAndSamplersToEveryPassState)
{
    // Blend 1 with cull mode 2 gives the back-face state and attribute 1 all five pass states, so
    // the six states checked below all exist.
    ASSERT_EQ(setSubsetRenderState(&subset, 1, 1, 2, 1), 0);
    Vurne::ITexture* texture = ModelTest::device().CreateDynamicTexture(4, 4);
    ASSERT_EQ(setSubsetTexture(&subset, 0, texture), 0);
    ASSERT_EQ(setSubsetSampler(&subset, 0, 1, 3), 0);
    // Hands the texture and sampler set above on to the other states.
    ASSERT_EQ(resetSubsetMaterial(&subset), 0);

    std::vector<Vurne::IDeviceState*> copies{subset.backFaceState};
    copies.insert(copies.end(), subset.passStates.begin(), subset.passStates.end());
    for (Vurne::IDeviceState* state : copies) {
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->GetRecord().textures[0], texture);
        EXPECT_EQ(state->GetRecord().samplers[0].filter, 1);
        EXPECT_EQ(state->GetRecord().samplers[0].address, 3);
    }
    // Slot 1 of the self shadow and drop shadow states has its own sampler, which must still be
    // there after the reset has filled slot 0.
    const Vurne::SSamplerRecord& self = subset.passStates[1]->GetRecord().samplers[1];
    EXPECT_EQ((Words{self.filter, self.address}), (Words{2, 1}));
    EXPECT_EQ(self.border[0], 0.0f);
    const Vurne::SSamplerRecord& drop = subset.passStates[4]->GetRecord().samplers[1];
    EXPECT_EQ((Words{drop.filter, drop.address}), (Words{2, 3}));
    EXPECT_EQ(drop.border[3], 1.0f);
    // Gives up the test's own reference, after the last comparison with the pointer.
    texture->Release();
}

}  // namespace
