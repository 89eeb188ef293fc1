// Culling a model against a camera and pushing its draw commands: the
// bounds test, the hidden words, the shadow casters and textures, the mesh
// and bone constants, and the commands in their order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "Model/CModelFrame.h"
#include "Model/ModelSceneSubmission.h"
#include "Model/SFrustum.h"
#include "Model/SubsetMaterial.h"
#include "ModelRenderTestSupport.h"
#include "Scene/CScene.h"
#include "Vurne/ICamera.h"
#include "Vurne/ITexture.h"

using namespace Vaskel;
using Vurne::Matrix4x4;

namespace {

// Shape 0 is a sphere: values 0 to 2 are the centre and value 3 the radius, all in the space of
// the frame, whose skin matrix then places it.
SSubsetBound sphere(CModelFrame* frame, float x, float y, float z, float r)
{
    SSubsetBound bound;
    bound.frame = frame;
    bound.shape = 0;
    bound.values[0] = x;
    bound.values[1] = y;
    bound.values[2] = z;
    bound.values[3] = r;
    return bound;
}

// An axis-aligned cube of the given half size.
SSubsetBound box(CModelFrame* frame, float x, float y, float z, float half)
{
    SSubsetBound bound;
    bound.frame = frame;
    bound.shape = 2;
    // Shape 2 takes fifteen values: the centre, three unit axes and the half size along each of
    // them. The cube's reach from its centre is therefore half, not twice that.
    bound.values = {x, y, z, 1, 0, 0, 0, 1, 0, 0, 0, 1, half, half, half};
    return bound;
}

// The frames differ in their skin matrix alone, which is what moves a bound from its frame into
// the world.
struct SFrames {
    SFrames()
    {
        // A zero scale on x squashes the bound flat. The test then ignores it, so a subset with
        // nothing but flattened bounds counts as outside, while a subset without bounds counts as
        // inside.
        flat.skinMatrix = Matrix4x4::Scaling(0, 1, 1);
        // The scale acts on both centre and radius. A unit sphere at x = -10.5 goes to -105 with
        // radius 10 and reaches -95, inside the side at -100; one at x = -12 goes to -120 and
        // reaches only -110.
        scaled.skinMatrix = Matrix4x4::Scaling(10, 10, 10);
    }
    CModelFrame unit{"unit"};
    CModelFrame flat{"flat"};
    CModelFrame scaled{"scaled"};
};

// The bounds come from a function because they point at frames, and those exist only while the
// test body runs.
struct SBoundsCase {
    const char* what;
    std::function<std::vector<SSubsetBound>(SFrames&)> bounds;
    int outside;
};

// An orthographic view 200 wide and 100 high from the origin along +z,
// depth 1 to 1000: view space is world space.
class BoundsTable : public testing::TestWithParam<SBoundsCase> {
protected:
    ModelTest::RenderFixture fixture;
};

// The result is 1 when the subset can be left out and 0 when it has to be drawn. Doubtful bounds
// must give 0, since a wrong 1 would make a visible subset vanish.
TEST_P(BoundsTable, IsSubsetOutside)
{
    Vurne::ICamera* camera = ModelTest::device().CreateCamera();
    camera->SetOrtho(200, 100, 1, 1000);
    camera->LookAt({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    const SFrustum frustum = SFrustum::fromCamera(*camera);
    SFrames frames;
    SModelSubset subset;
    subset.bounds = GetParam().bounds(frames);
    EXPECT_EQ(isSubsetOutside(subset, *camera->GetViewMatrix(), frustum.planes), GetParam().outside);
    camera->Release();
}

using B = std::vector<SSubsetBound>;

// The rows fix how bounds combine. A box that is not outside keeps the subset, spheres are first
// merged into one, and the subset is outside when neither kind reaches the view. A box at x =
// -100.5 with half size 1 reaches -99.5, half a unit past the side at -100, and so is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoundsTable,
    testing::Values(
        SBoundsCase{"no bounds", [](SFrames&) { return B{}; }, 0},
        SBoundsCase{"box inside", [](SFrames& f) { return B{box(&f.unit, 0, 0, 10, 1)}; }, 0},
        SBoundsCase{"boxes all outside",
                    [](SFrames& f) {
                        // The two boxes miss the view on different sides, one to the left and one
                        // behind the camera. They need not share a plane to be outside together.
                        return B{box(&f.unit, -300, 0, 10, 1), box(&f.unit, 0, 0, -50, 1)};
                    },
                    1},
        SBoundsCase{"box reaching over a plane",
                    [](SFrames& f) { return B{box(&f.unit, -100.5f, 0, 10, 1)}; }, 0},
        SBoundsCase{"sphere inside with boxes outside",
                    [](SFrames& f) {
                        // The outside box must not settle the answer before the sphere has been
                        // looked at.
                        return B{box(&f.unit, -300, 0, 10, 1), sphere(&f.unit, 0, 0, 10, 1)};
                    },
                    0},
        SBoundsCase{"sphere outside", [](SFrames& f) { return B{sphere(&f.unit, -150, 0, 10, 1)}; }, 1},
        SBoundsCase{"sphere beyond the far plane",
                    [](SFrames& f) { return B{sphere(&f.unit, 0, 0, 1100, 1)}; }, 1},
        SBoundsCase{"bound without frame",
                    [](SFrames& f) {
                        // Both bounds lie far to the left, yet the answer is 0: a bound without a
                        // frame cannot be placed, so the subset is kept.
                        return B{box(&f.unit, -300, 0, 10, 1), sphere(nullptr, -300, 0, 10, 1)};
                    },
                    0},
        SBoundsCase{"unknown shape",
                    [](SFrames& f) {
                        // Shape 1 is neither the sphere nor the box used here. It would be outside
                        // as a sphere, so a 0 shows that an unknown shape keeps the subset.
                        SSubsetBound other = sphere(&f.unit, -300, 0, 10, 1);
                        other.shape = 1;
                        return B{other};
                    },
                    0},
        SBoundsCase{"only flattened bounds", [](SFrames& f) { return B{sphere(&f.flat, 0, 0, 10, 1)}; }, 1},
        SBoundsCase{"flattened bound ignored",
                    [](SFrames& f) {
                        // Taken as a sphere, the flattened bound at the centre would be in view.
                        // It is skipped, and the second one alone decides.
                        return B{sphere(&f.flat, 0, 0, 10, 1), sphere(&f.unit, -150, 0, 10, 1)};
                    },
                    1},
        SBoundsCase{"containing sphere replaces the merged one",
                    [](SFrames& f) {
                        // The second sphere spans x from -190 to -90 and swallows the first, which
                        // spans -151 to -149. The merged sphere must take over its reach past
                        // -100.
                        return B{sphere(&f.unit, -150, 0, 10, 1), sphere(&f.unit, -140, 0, 10, 50)};
                    },
                    0},
        SBoundsCase{"contained sphere keeps the merged one",
                    [](SFrames& f) {
                        // The same two spheres in the other order, since the result must not
                        // depend on which comes first.
                        return B{sphere(&f.unit, -140, 0, 10, 50), sphere(&f.unit, -150, 0, 10, 1)};
                    },
                    0},
        SBoundsCase{"spheres on both sides merge across the view",
                    [](SFrames& f) {
                        // Neither sphere is in view, but the one around both is centred at x = 0
                        // with radius (300 + 1 + 1) / 2 = 151. Merging errs on the side of
                        // drawing.
                        return B{sphere(&f.unit, -150, 0, 10, 1), sphere(&f.unit, 150, 0, 10, 1)};
                    },
                    0},
        SBoundsCase{"spheres merged outside",
                    [](SFrames& f) {
                        // The merged sphere sits at (-150, 10) with radius (20 + 1 + 1) / 2 = 11,
                        // so it reaches x = -139 and stays outside.
                        return B{sphere(&f.unit, -150, 0, 10, 1), sphere(&f.unit, -150, 20, 10, 1)};
                    },
                    1},
        SBoundsCase{"scaled radius reaches in",
                    [](SFrames& f) { return B{sphere(&f.scaled, -10.5f, 0, 1, 1)}; }, 0},
        SBoundsCase{"scaled radius stays out", [](SFrames& f) { return B{sphere(&f.scaled, -12, 0, 1, 1)}; },
                    1}),
    [](const testing::TestParamInfo<SBoundsCase>& info) {
        // Test names may hold letters, digits and underscores only, so other characters become
        // underscores. Two titles that differ in punctuation alone would end up with the same name
        // and clash.
        std::string name = info.param.what;
        // The cast below matters because isalnum is undefined for negative values, which a plain
        // char can hold.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(Frustum, PerspectiveSidesFollowTheFieldOfViewAndOrthographicOnesDoNot)
{
    ModelTest::RenderFixture fixture;
    Vurne::ICamera* camera = ModelTest::device().CreateCamera();
    camera->LookAt({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    // With 90 degrees and an aspect of 1 the side of the view lies at x = z. At z = 50 a unit
    // sphere at x = 40 is inside, while one at x = 60 is 10 / sqrt(2), about 7, beyond the plane.
    camera->SetPerspective(3.14159265f / 2, 1, 1, 100);
    SModelSubset subset;
    SFrames frames;
    // Builds the frustum again on each call, so it follows the camera's present projection.
    const auto outside = [&](float x, float z) {
        subset.bounds = {sphere(&frames.unit, x, 0, z, 1)};
        return isSubsetOutside(subset, *camera->GetViewMatrix(), SFrustum::fromCamera(*camera).planes);
    };
    EXPECT_EQ(outside(0, 50), 0);
    EXPECT_EQ(outside(40, 50), 0);
    EXPECT_EQ(outside(60, 50), 1);  // beside a 90-degree view
    EXPECT_EQ(outside(0, -10), 1);
    EXPECT_EQ(outside(0, 200), 1);

    camera->SetOrtho(200, 100, 1, 1000);
    for (float fov : {0.5f, 2.5f}) {
        const SFrustum frustum = SFrustum::fromCamera(*camera);
        // The normals point inwards and a point is inside where a*x + b*y + c*z + d is not
        // negative. Plane 2 is x + 100, the left side of a view 200 wide; plane 5 is 50 - y, the
        // top of a view 100 high.
        EXPECT_FLOAT_EQ(frustum.planes[2].a, 1.0f) << fov;
        EXPECT_FLOAT_EQ(frustum.planes[2].d, 100.0f) << fov;
        EXPECT_FLOAT_EQ(frustum.planes[5].b, -1.0f) << fov;
        EXPECT_FLOAT_EQ(frustum.planes[5].d, 50.0f) << fov;
    }
    camera->Release();
}

// A model with one finalized mesh in front of the scene camera (which
// looks from z = -512 at the origin).
class ModelScene : public testing::Test {
protected:
    ModelScene()
    {
        model.getMeshes().push_back(ModelTest::finalizedMesh("body"));
        scene = fixture.app.scene();
    }
    ~ModelScene() override
    {
        // The commands point into the model's render states and device objects, so they have to go
        // before the model does.
        scene->drawCommands().clear();
        model.release();
    }
    // Looks the mesh up on each call. Some tests push a second mesh, which may move the first, so
    // a reference kept across that push could dangle.
    SModelMesh& mesh() { return model.getMeshes()[0]; }
    SModelSubset& subset() { return mesh().subsets[0]; }

    ModelTest::RenderFixture fixture;
    // Models are counted and freed through release(), so this one lives on the heap and the
    // reference just saves writing arrows.
    CModelBase& model = *new CModelBase("model");
    CScene* scene = nullptr;
    // The destructor's body releases the model before the members are destroyed, so bounds and
    // meshes that point at this frame never outlive it.
    CModelFrame frame{"frame"};
};

TEST_F(ModelScene, CullMarksTheBlocksThatCullingHides)
{
    // The camera looks towards +z from z = -512, so this sphere is 488 units behind it.
    subset().bounds = {sphere(&frame, 0, 0, -1000, 1)};
    ASSERT_EQ(cullModel(model, *scene), 0);
    std::vector<int> hidden;
    for (const SSubsetRenderState& block : subset().renderStates) hidden.push_back(block.hidden);
    // A subset has six render-state blocks, and an outside subset hides them all.
    EXPECT_EQ(hidden, (std::vector<int>{1, 1, 1, 1, 1, 1}));

    subset().bounds = {sphere(&frame, 0, 0, 0, 1)};
    // 7 is neither of the values that culling writes, so a block that still holds it was not
    // touched.
    for (SSubsetRenderState& block : subset().renderStates) block.hidden = 7;
    cullModel(model, *scene);
    hidden.clear();
    for (const SSubsetRenderState& block : subset().renderStates) hidden.push_back(block.hidden);
    // Blocks 2 and 4 keep their 7. They are the ones drawn into the shadow maps, and being in the
    // camera's view does not by itself show them.
    EXPECT_EQ(hidden, (std::vector<int>{0, 0, 7, 0, 7, 0}));
}

TEST_F(ModelScene, HiddenMeshesAndSubsetsAreNeitherCulledNorSubmitted)
{
    // The first round hides the mesh around a visible subset, the second hides the subset in a
    // visible mesh.
    for (int hideMesh : {1, 0}) {
        mesh().visible = hideMesh ? 0 : 1;
        subset().visible = hideMesh ? 1 : 0;
        subset().renderStates[0].hidden = 7;
        cullModel(model, *scene);
        submitModel(model, *scene);
        EXPECT_EQ(subset().renderStates[0].hidden, 7);
        EXPECT_TRUE(scene->getDrawCommands().empty());
    }
}

TEST_F(ModelScene, UnfinalizedMeshesAreSkipped)
{
    SModelMesh bare;
    bare.subsets.emplace_back();
    bare.subsets[0].bounds = {sphere(&frame, 0, 0, 0, 1)};
    model.getMeshes().push_back(std::move(bare));
    cullModel(model, *scene);
    submitModel(model, *scene);
    // The bound at the origin is in view, so culling this mesh would have cleared the word to 0.
    // It still holds the 1 it started with.
    EXPECT_EQ(model.getMeshes()[1].subsets[0].renderStates[0].hidden, 1);
    EXPECT_EQ(scene->getDrawCommands().size(), 1u);  // the finalized mesh's draw state only
}

TEST_F(ModelScene, CastersSkipFramelessBoundsAndFollowTheShadowWords)
{
    ASSERT_EQ(setSubsetRenderState(&subset(), 0, 1, 2, 1), 0);
    // Three bounds give two casters: the first has no frame to place it and is left out.
    subset().bounds = {sphere(nullptr, 0, 0, 0, 1), sphere(&frame, 0, 0, 0, 1), box(&frame, 0, 0, 0, 1)};
    cullModel(model, *scene);
    EXPECT_EQ(scene->selfShadow.casters.size(), 2u);
    EXPECT_EQ(scene->dropShadow.casters.size(), 2u);
    for (const SShadowCaster& caster : scene->selfShadow.casters) EXPECT_EQ(caster.visible, 1);

    // Culling adds to the lists, so both are reset to keep the first cull's casters out of the
    // second count.
    scene->selfShadow.reset();
    scene->dropShadow.reset();
    // The last argument is the sole change from the first call, and it switches off the
    // self-shadow casters alone.
    ASSERT_EQ(setSubsetRenderState(&subset(), 0, 1, 2, 0), 0);
    cullModel(model, *scene);
    EXPECT_TRUE(scene->selfShadow.casters.empty());
    EXPECT_EQ(scene->dropShadow.casters.size(), 2u);  // the drop shadow is always received
}

TEST_F(ModelScene, CullBindsTheShadowTargets)
{
    ASSERT_EQ(setSubsetRenderState(&subset(), 0, 1, 2, 1), 0);
    std::vector<Vurne::ITexture*> targets;
    for (int id = 9; id <= 12; ++id) {  // no target 13
        targets.push_back(ModelTest::device().CreateDynamicTexture(2, 2));
        scene->setRenderTarget(id, targets.back());
    }
    cullModel(model, *scene);
    // Target 9 goes to slot 1 of the self-shadow state. Targets 10 to 13 go to slots 1 to 4 of the
    // drop-shadow state, and the absent 13 leaves slot 4 null.
    EXPECT_EQ(subset().passStates[1]->GetRecord().textures[1], targets[0]);
    const auto& drop = subset().passStates[4]->GetRecord().textures;
    EXPECT_EQ((std::vector<Vurne::ITexture*>{drop[1], drop[2], drop[3], drop[4]}),
              (std::vector<Vurne::ITexture*>{targets[1], targets[2], targets[3], nullptr}));
    // The scene lets go of the targets before the test gives up its own references.
    for (int id = 9; id <= 12; ++id) scene->setRenderTarget(id, nullptr);
    for (Vurne::ITexture* texture : targets) texture->Release();
}

// A negative blend leaves the subset as finalizedMesh made it, without any call to
// setSubsetRenderState. The blocks are indices into the subset's renderStates, one for each
// command.
struct SOrderCase {
    int blend;
    std::vector<std::string> states;
    std::vector<size_t> blocks;
};

class CommandOrder : public ModelScene, public testing::WithParamInterface<SOrderCase> {};

TEST_P(CommandOrder, CommandsFollowThePasses)
{
    const SOrderCase c = GetParam();
    if (c.blend >= 0) {
        ASSERT_EQ(setSubsetRenderState(&subset(), c.blend, 1, 2, 1), 0);
    }
    // Taken after setSubsetRenderState, because that call may build or replace the states. Some
    // pointers can be null in a given setting, and the loop skips those.
    const std::pair<Vurne::IDeviceState*, std::string> named[] = {
        {subset().passStates[0], "selfMap"},  {subset().passStates[1], "self"},
        {subset().passStates[2], "dropMap1"}, {subset().passStates[3], "dropMap2"},
        {subset().passStates[4], "drop"},     {subset().gbufferState, "gbuffer"},
        {subset().deviceState, "device"},     {subset().backFaceState, "back"}};
    submitModel(model, *scene);
    std::vector<std::string> states;
    std::vector<size_t> blocks;
    for (const SDrawCommand& command : scene->getDrawCommands()) {
        // A command whose state is in no row adds a block but no name, so an unexpected state
        // shows up as a missing name.
        for (const auto& [state, name] : named)
            if (state && state == command.state) states.push_back(name);
        // Gives the block's index, which works because each command points into the subset's own
        // array and not at a copy.
        blocks.push_back(static_cast<size_t>(command.subset - subset().renderStates.data()));
        EXPECT_EQ(command.model, mesh().vertexBuffer);
        EXPECT_EQ(command.constants, subset().constants);
    }
    EXPECT_EQ(states, c.states);
    EXPECT_EQ(blocks, c.blocks);
}

// Shadow passes come before the visible ones. Blend 0 adds a G-buffer pass before the device pass;
// blend 1 has no G-buffer pass and draws the back faces after the front. Both drop-shadow maps use
// block 4, and front and back share block 0.
INSTANTIATE_TEST_SUITE_P(
    Settings, CommandOrder,
    testing::Values(SOrderCase{-1, {"device"}, {0}},
                    SOrderCase{0,
                               {"dropMap1", "dropMap2", "drop", "selfMap", "self", "gbuffer", "device"},
                               {4, 4, 5, 2, 3, 1, 0}},
                    SOrderCase{1,
                               {"dropMap1", "dropMap2", "drop", "selfMap", "self", "device", "back"},
                               {4, 4, 5, 2, 3, 0, 0}}));

TEST_F(ModelScene, CommandCallbacksDrawCommitAndBindTheSceneTargets)
{
    ASSERT_EQ(setSubsetRenderState(&subset(), 1, 3, 2, 0), 0);
    Vurne::ITexture* refraction = ModelTest::device().CreateDynamicTexture(2, 2);
    Vurne::ITexture* light = ModelTest::device().CreateDynamicTexture(2, 2);
    scene->setRenderTarget(3, refraction);
    scene->setRenderTarget(CScene::kLightTarget, light);
    submitModel(model, *scene);
    auto& commands = scene->drawCommands();
    ASSERT_EQ(commands.size(), 3u);  // drop shadow, front, back

    // The reference points into the scene's command list, so nothing may be submitted while it is
    // in use.
    SDrawCommand& front = commands[1];
    ASSERT_EQ(front.state, subset().deviceState);
    ASSERT_TRUE(front.setupState);
    // The test runs the callback by hand. Target 3 is bound to slot 2 and the light target to slot
    // 7 at this moment, not when the command was submitted.
    front.setupState(*scene, front.state);
    EXPECT_EQ(front.state->GetRecord().textures[2], refraction);
    EXPECT_EQ(front.state->GetRecord().textures[7], light);
    EXPECT_FALSE(commands[0].setupState);

    // Compared with the count before the call, since earlier work may already have drawn or
    // committed.
    const int draws = mesh().vertexBuffer->GetDrawCount();
    front.draw(*scene);
    EXPECT_EQ(mesh().vertexBuffer->GetDrawCount(), draws + 1);
    const int commits = subset().constants->GetCommitCount();
    front.setConstants(*scene, subset().constants);
    EXPECT_EQ(subset().constants->GetCommitCount(), commits + 1);

    scene->setRenderTarget(3, nullptr);
    scene->setRenderTarget(CScene::kLightTarget, nullptr);
    refraction->Release();
    light->Release();
}

// Registers are 16 bytes and a matrix fills four of them, so matrices start at registers 0, 4, 8
// and so on.
Matrix4x4 matrixAt(Vurne::IConstantBuffer* buffer, int reg)
{
    Matrix4x4 m;
    std::memcpy(m.m, buffer->GetData() + reg * 16, sizeof m.m);
    return m;
}

TEST_F(ModelScene, MeshConstantsAndTheImmediateDeform)
{
    frame.skinMatrix = Matrix4x4::Translation(1, 2, 3);
    mesh().frame = &frame;
    submitModel(model, *scene);
    Vurne::IConstantBuffer* constants = mesh().meshConstants;
    // Matrices are stored transposed, so each expected value is transposed too.
    EXPECT_EQ(matrixAt(constants, 0), frame.skinMatrix.Transpose());
    EXPECT_EQ(matrixAt(constants, 4), scene->camera->GetViewMatrix()->Transpose());
    EXPECT_EQ(matrixAt(constants, 8), scene->camera->GetProjectionMatrix()->Transpose());
    EXPECT_EQ(matrixAt(constants, 12), matrixAt(constants, 8));
    // Turns clip space into texture space: x becomes 0.5x + 0.5 and y becomes -0.5y + 0.5, so -1
    // to 1 maps to 0 to 1 with y pointing down.
    const Matrix4x4 texture{0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1};
    EXPECT_EQ(matrixAt(constants, 16), texture.Transpose());

    const Vurne::SDeviceStateRecord& deform = mesh().deviceState->GetRecord();
    // Begin, apply and end have each run once although no command was executed: the deform happens
    // during submitModel itself.
    EXPECT_EQ((std::vector<int>{deform.beginCount, deform.applyCount, deform.endCount}),
              (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(mesh().constants->GetCommitCount(), 1);

    // Without a frame the model's own world matrix places the mesh.
    mesh().frame = nullptr;
    submitModel(model, *scene);
    EXPECT_EQ(matrixAt(constants, 0), model.getWorldMatrix().Transpose());
}

TEST_F(ModelScene, BonesStopAtTheBufferAndKeepTheInfluenceCount)
{
    SModelMesh skinned = ModelTest::finalizedMesh("skinned", 300);
    // Sized at once, because the mesh keeps pointers to the elements and a growing vector would
    // move them.
    std::vector<Matrix4x4> bones(300);
    for (size_t i = 0; i < bones.size(); ++i) {
        bones[i] = Matrix4x4::Translation(static_cast<float>(i), 0, 0);
        skinned.boneMatrices.push_back(&bones[i]);
    }
    skinned.boneMatrices[7] = nullptr;  // a bone that names no frame
    model.getMeshes().push_back(std::move(skinned));
    submitModel(model, *scene);

    Vurne::IConstantBuffer* buffer = model.getMeshes()[1].boneConstants;
    // Bone 255 fills registers 1020 to 1023, the last that fit. Bone 256 would start at register
    // 1024, where the influence count lives.
    EXPECT_EQ(matrixAt(buffer, 4 * 255), bones[255].Transpose());
    // The missing bone gets the default matrix in its own slot, so the bones after it keep their
    // indices.
    EXPECT_EQ(matrixAt(buffer, 4 * 7), Matrix4x4());
    int influences = 0;
    std::memcpy(&influences, buffer->GetData() + 1024 * 16, 4);
    // Still 4. Had bone 256 been written, the bits of its first float, 1.0, would be read here as
    // 1065353216.
    EXPECT_EQ(influences, 4);
}

}  // namespace
