// A model's morph states, texture scroll settings, morph lists and material
// operations, on the figure fixture read into a model.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "Model/CModel.h"
#include "Model/CModelTextureAnimationManager.h"
#include "Model/ModelSubsetHandlers.h"
#include "ModelFixtures.h"
#include "ModelTestSupport.h"
#include "SceneTestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "Vurne/IConstantBufferSet.h"
#include "Vurne/IDeviceState.h"

using namespace Vaskel;

namespace {

// Members are built in declaration order and before the constructor body, so the application
// exists before the model. The destructor body releases the model while the application is still
// alive; keep app declared above model.
class ModelMorphs : public testing::Test {
protected:
    ModelMorphs()
    {
        initModelSubsetHandlers();
        EXPECT_EQ(
            ModelTest::loadBytes(*model, ModelFixture::CModelFileWriter::binaryModel(ModelTest::figure())),
            0);
        // The tests need two morph names to switch between and never compare shapes, so the second
        // name reuses the data of the first.
        body().morphs["frown"] = body().morphs["smile"];
    }
    ~ModelMorphs() override { model->release(); }

    // Needs a loaded mesh named "body", since the result of the lookup is dereferenced directly.
    SModelMesh& body() { return *model->findMesh("body"); }
    // Reads the weight back from the constant data itself, at byte 16, so a test sees what was
    // written there and not just the state's own value. The mesh must have morph constants.
    float constantWeight()
    {
        float weight = -1;
        std::memcpy(&weight, body().morphConstants->GetData() + 16, 4);
        return weight;
    }

    SceneTestApp app;
    CModel* model = new CModel("figure");
};

TEST_F(ModelMorphs, SelectionNeedsAMeshWithMorphDataAndBothTargets)
{
    ASSERT_NE(body().morphConstants, nullptr);
    EXPECT_EQ(model->setMorph("nobody", "smile", "frown"), -1);
    EXPECT_EQ(model->setMorph("body", "smile", "frown"), 0);
    // The reference stays bound to the map entry, so the checks below see how later setMorph calls
    // change this same state in place.
    const SMorphState& state = model->getMorphStates().at("body");
    EXPECT_EQ(state.changed, 1);
    EXPECT_EQ(state.weight.m_value, 0.0f);

    // Without a source the morph goes on from the last target.
    EXPECT_EQ(model->setMorph("body", "", "smile"), 0);
    // The first call left smile as source and frown as target; the empty source takes over frown,
    // and smile becomes the new target.
    EXPECT_EQ(state.sourceMorph, "frown");
    EXPECT_EQ(state.targetMorph, "smile");
    // A missing target fails but keeps the names.
    EXPECT_EQ(model->setMorph("body", "", "ghost"), -1);
    // The names moved on just as in a successful call: the old target smile is now the source,
    // although the call returned -1.
    EXPECT_EQ(state.sourceMorph, "smile");
    EXPECT_EQ(state.targetMorph, "ghost");
}

TEST_F(ModelMorphs, NewStateRunsAtRateOneUntilTheNextTimeScale)
{
    model->setTimeScale(0.5f);
    ASSERT_EQ(model->setMorph("body", "smile", "frown"), 0);
    EXPECT_EQ(model->getMorphStates().at("body").weight.m_rate, 1.0f);
    model->setTimeScale(0.25f);
    EXPECT_EQ(model->getMorphStates().at("body").weight.m_rate, 0.25f);
}

TEST_F(ModelMorphs, NewStateWithoutSourceStartsFromItsTarget)
{
    EXPECT_EQ(model->setMorph("body", "", "frown"), 0);
    // There is no earlier target to go on from, so source and target are both frown.
    EXPECT_EQ(model->getMorphStates().at("body").sourceMorph, "frown");
}

TEST_F(ModelMorphs, WeightNeedsAStateAndWritesTheConstantsAtOnce)
{
    model->setMorphWeight("body", 1.0f, 100, 0);
    EXPECT_EQ(model->getMorphWeight("body"), nullptr);
    EXPECT_EQ(model->getMorphTimer("body"), 0.0f);
    model->setMorphTimer("body", 50);  // no state: nothing happens
    // Neither the weight call nor the timer call may create a state; that is left to setMorph.
    EXPECT_TRUE(model->getMorphStates().empty());

    ASSERT_EQ(model->setMorph("body", "smile", "frown"), 0);
    model->setMorphWeight("body", 1.0f, 100, 0);
    int32_t streams[2] = {-1, -1};
    // No model update runs between setMorphWeight and this read, so the two stream numbers at the
    // start of the data must come from the call itself.
    std::memcpy(streams, body().morphConstants->GetData(), 8);
    EXPECT_EQ(streams[0], 0);
    EXPECT_EQ(streams[1], 1);
    EXPECT_EQ(constantWeight(), 0.0f);

    model->setMorphTimer("body", 50);
    EXPECT_FLOAT_EQ(model->getMorphTimer("body"), 50.0f);
    ASSERT_NE(model->getMorphWeight("body"), nullptr);
    // The weight runs from 0 to 1 in 100 ms, so a timer of 50 gives 50 / 100 = 0.5. A timer of 500
    // is held to the duration, 100.
    EXPECT_FLOAT_EQ(*model->getMorphWeight("body"), 0.5f);
    model->setMorphTimer("body", 500);
    EXPECT_FLOAT_EQ(model->getMorphTimer("body"), 100.0f);
}

TEST_F(ModelMorphs, MorphListsStopAtTheFirstBadRow)
{
    const auto folder = TestPaths::makeTempDir("morph-list");
    const auto put = [&](const std::string& name, const std::string& text) {
        TestFiles::writeBytes(folder / name, std::vector<uint8_t>(text.begin(), text.end()));
        return (folder / name).string();
    };
    EXPECT_EQ(model->loadMorphList(put("empty.csv", "body,never/read.bin")), 0);  // no line feed: no row
    // A row needs exactly two columns, so one and three both fail. A line feed alone still ends a
    // row, and that blank row fails too.
    EXPECT_EQ(model->loadMorphList(put("one.csv", "body\n")), -1);
    EXPECT_EQ(model->loadMorphList(put("three.csv", "body,a.bin,x\n")), -1);
    EXPECT_EQ(model->loadMorphList(put("blank.csv", "\n")), -1);
    EXPECT_EQ(model->loadMorphList(put("nomesh.csv", "nobody,a.bin\n")), -1);
    // A file that cannot be opened fails, whereas one without a complete row returns 0.
    EXPECT_EQ(model->loadMorphList((folder / "missing.csv").string()), -1);
    EXPECT_EQ(model->loadMorph("nobody", "a.bin"), -1);
}

TEST_F(ModelMorphs, TextureScrollSettings)
{
    const auto& list = model->getTextureAnimation()->animations;
    // A zero speed adds no entry for a material that has none yet.
    model->setAnimationColorUV("body", "skin", {0, 0});
    EXPECT_TRUE(list.empty());
    model->setAnimationColorUV("body", "skin", {0.5f, 0});
    model->setAnimationBumpUV("body", "skin", {0, 0.25f});
    // Mesh and material are the same in both calls, so the kind must be part of what identifies an
    // entry.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].kind, 1);
    // Once an entry exists, a zero speed is written into it and the entry stays, so the size is
    // still 2.
    model->setAnimationColorUV("body", "skin", {0, 0});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].speedU, 0.0f);
    model->setAnimationExtraUV("body", "cloth", {1, 1});
    EXPECT_EQ(list.back().kind, 2);
    model->setTimeScale(0.5f);
    EXPECT_EQ(model->getTextureAnimation()->timeScale, 0.5f);
}

TEST_F(ModelMorphs, VisibilityLookupsDifferForAnEmptySourceName)
{
    // The loader named the meshes after the model ("model").
    EXPECT_EQ(model->setMaterialVisible("", "body", "skin", 5), 0);
    EXPECT_EQ(model->getMaterialVisible("model", "body", "skin"), 5);
    // The setter lets an empty source name match, but the getter does not: it returns 0 here
    // although 5 is stored.
    EXPECT_EQ(model->getMaterialVisible("", "body", "skin"), 0);
    EXPECT_EQ(model->setMaterialVisible("other", "body", "skin", 1), -1);
    EXPECT_EQ(model->setMaterialVisible("", "body", "nothing", 1), -1);
}

TEST_F(ModelMorphs, MaterialOperationsReachTheSubset)
{
    EXPECT_EQ(model->setMaterialRenderState("", "body", "cloth", 1, 0, -1, -1), -1);
    EXPECT_EQ(model->setMaterialRenderState("", "body", "cloth", 0, 2, -1, -1), 0);
    SModelSubset* cloth = model->findSubset("body", "cloth");
    EXPECT_EQ(cloth->deviceState->GetRecord().program, 46);
    EXPECT_NE(cloth->gbufferState, nullptr);
    EXPECT_EQ(model->setMaterialSampler("model", "body", "cloth", 2, 1, 3), 0);
    EXPECT_EQ(cloth->deviceState->GetRecord().samplers[2].address, 3);
    // The sampler call wants the real source name, unlike setMaterialRenderState above, which
    // accepts an empty one.
    EXPECT_EQ(model->setMaterialSampler("", "body", "cloth", 2, 1, 3), -1);
    EXPECT_EQ(model->resetMaterial("model", "body", "cloth"), 0);
    EXPECT_EQ(model->setMaterialTexture("model", "body", "cloth", 0, "no/such/texture.png"), -1);
}

}  // namespace
