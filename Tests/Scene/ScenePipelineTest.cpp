// The scene's pipeline with 3D rendering forced on: what initialize builds
// (targets, depth buffers, passes, effects), the constants the passes write,
// the clear order, which pass draws which command and how, the counters, the
// final copy chosen by the space bar; and the pass table and target maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Render/SPassCall.h"
#include "Scene/CPass_ClearTarget.h"
#include "Scene/CScene.h"
#include "Scene/CScenePass.h"
#include "Scene/CScenePass_BlurMSM.h"
#include "Scene/CScenePass_Effect.h"
#include "Scene/CScenePass_HBAO.h"
#include "Scene/CScenePass_SSSSS.h"
#include "Scene/SSubsetRenderState.h"
#include "Scene/SceneDrawPasses.h"
#include "SceneTestApp.h"
#include "TestPaths.h"
#include "Vurne/ICamera.h"
#include "Vurne/IConstantBufferSet.h"
#include "Vurne/ICustomEffect.h"
#include "Vurne/IDepthBuffer.h"
#include "Vurne/IDeviceState.h"
#include "Vurne/IKeyboard.h"
#include "Vurne/ITexture.h"
#include "Vurne/Matrix4x4.h"
#include "Vurne/TestFaults.h"
#include "Vurne/TestRender.h"

namespace {

namespace fs = std::filesystem;
using Vaskel::CScene;
using Vaskel::SSubsetRenderState;
using Vurne::EPassCall;
using Vurne::SPassCall;

// Paths of the effects that initialize loads, relative to the working folder. Without these files
// some passes are built with no effect, and three, among them 0x9000, are not added to the scene
// at all.
const char* const kEffectFiles[] = {
    "shader/PostEffect/psGaussianBlur_X.cso",
    "shader/PostEffect/psGaussianBlur_Y.cso",
    "shader/Scene/psCreateAOBuffer.cso",
    "shader/Scene/psBlurAOBuffer.cso",
    "shader/Scene/psBlurSSSBuffer.cso",
    "shader/Scene/psLine.cso",
    "shader/Scene/psFXAA.cso",
    "shader/PostEffect/psSimple.cso",
};

class CHeldKeys final : public Vurne::TRefCounted<Vurne::IKeyboard> {
public:
    // Only the one key in held counts as down, so a test can hold a single key and leave it so
    // over several frames.
    int IsKeyDown(int key, int) override { return key == held ? 1 : 0; }
    int IsKeyUp(int) override { return 0; }
    int GetKeyState(int key) override { return key == held ? 2 : 0; }
    // No key has the code -1, so nothing is held by default.
    int held = -1;
};

// Reads floats out of a constant buffer at a register.
std::vector<float> floatsAt(Vurne::IConstantBuffer* buffer, int reg, int count)
{
    // A register is 16 bytes, or four floats, so register 6 starts at byte 96. A null buffer gives
    // zeros, which makes a missing effect fail on its values instead of crashing the test. Reading
    // must stay inside the buffer, as its size is not checked.
    std::vector<float> values(static_cast<size_t>(count));
    if (buffer) std::memcpy(values.data(), buffer->GetData() + reg * 16, values.size() * sizeof(float));
    return values;
}

// The buffer is borrowed from the effect's state, with no reference added, so it is good only as
// long as the effect. A null effect gives null, which floatsAt accepts.
Vurne::IConstantBuffer* effectBuffer(Vurne::ICustomEffect* effect)
{
    return effect ? effect->GetState()->GetConstantBufferSet()->GetPixelBuffer(0) : nullptr;
}

class ScenePipelineTest : public testing::Test {
protected:
    // The old working folder is read in the initializer list, before the body changes it, so the
    // destructor can go back there.
    ScenePipelineTest() : folder(TestPaths::makeTempDir("scene-pipeline")), previousDir(fs::current_path())
    {
        // The device reads effect files relative to the working folder.
        fs::current_path(folder);
        // The device keeps the address of log and writes to it from here on, including the calls
        // made by initialize.
        Vurne::SetPassCallLogForTests(&testApp.device(), &log);
        testApp.app->keyboard = &keys;
    }
    ~ScenePipelineTest() override
    {
        // The members are destroyed in reverse order, so keys and log go before testApp. The app
        // and its device must lose their pointers to both here, or they would be left pointing at
        // dead objects.
        testApp.app->keyboard = nullptr;
        Vurne::SetPassCallLogForTests(&testApp.device(), nullptr);
        // The working folder is changed back first, because some systems refuse to remove the
        // folder a process is working in.
        fs::current_path(previousDir);
        fs::remove_all(folder);
    }
    // Must run before makeScene, since the effects are loaded during initialize and files that
    // appear later change nothing.
    void writeEffects()
    {
        for (const char* path : kEffectFiles) {
            fs::create_directories((folder / path).parent_path());
            // The temporary stream closes at the end of the statement, so the file is complete
            // before the next one is made. The test device accepts any content; only the presence
            // of the file matters.
            std::ofstream(folder / path) << "effect";
        }
    }
    std::unique_ptr<CScene> makeScene()
    {
        auto scene = std::make_unique<CScene>();
        // The texel sizes of 1/64 and 1/48 and the aspect checked in the tests rest on this size.
        scene->setViewport(0, 0, 64, 48);
        scene->initialize();
        return scene;
    }
    template <class Pass>
    static Pass* passAt(const CScene& scene, uint32_t key)
    {
        // An absent key and a pass of another type both give null. The pointer is borrowed from
        // the scene, so no test releases it.
        for (const auto& [k, pass] : scene.getPasses())
            if (k == key) return dynamic_cast<Pass*>(pass);
        return nullptr;
    }
    std::vector<SPassCall> callsOf(EPassCall kind) const
    {
        std::vector<SPassCall> found;
        // The calls keep the order of the log, so an index into the result is the order of
        // creation.
        std::copy_if(log.begin(), log.end(), std::back_inserter(found),
                     [kind](const SPassCall& call) { return call.call == kind; });
        return found;
    }
    // A model command over the block; its draw notes the given text.
    void pushModel(CScene& scene, SSubsetRenderState* block, Vurne::IDeviceState* state, std::string name)
    {
        // The marker is an int whose address only says that the command has a model. Nothing may
        // read through it as a mesh. The callback captures the fixture, so the command must not
        // outlive it.
        scene.addDrawCommand(
            reinterpret_cast<Vurne::IMeshBuffer*>(&modelMarker), state, nullptr, {}, {},
            [this, name](CScene&) { draws.push_back(name); }, block);
    }

    fs::path folder;
    fs::path previousDir;
    SceneTestApp testApp{64, 48, 1};
    CHeldKeys keys;
    std::vector<SPassCall> log;
    std::vector<std::string> draws;
    int modelMarker = 0;
};

TEST_F(ScenePipelineTest, InitializeBuildsTargetsDepthsAndAllSixteenPasses)
{
    writeEffects();
    std::unique_ptr<CScene> scene = makeScene();
    EXPECT_EQ(scene->initialized, 1);
    std::vector<uint32_t> keys;
    for (const auto& [key, pass] : scene->getPasses()) keys.push_back(key);
    // The passes run in ascending key order, so this list is also the order of work within a
    // frame.
    EXPECT_EQ(keys, (std::vector<uint32_t>{0x0000, 0x2000, 0x3000, 0x3001, 0x3100, 0x3200, 0x3300, 0x3400,
                                           0x4000, 0x5f00, 0x6000, 0x7000, 0x8000, 0x9000, 0xb001, 0xb002}));

    struct STexture {
        int width, height, format;
    };
    // Width, height and format in order of creation. A new render texture must be entered at its
    // place here, because the ids below are matched by position.
    const STexture made[] = {{64, 48, 2},     {64, 48, 2},     {64, 48, 6},     {64, 48, 4},
                             {64, 48, 2},     {64, 48, 2},     {64, 48, 2},     {512, 512, 6},
                             {1024, 1024, 2}, {1024, 1024, 2}, {1024, 1024, 2}, {1024, 1024, 2},
                             {64, 48, 4}};
    const std::vector<SPassCall> textures = callsOf(EPassCall::CreateRenderTexture);
    ASSERT_EQ(textures.size(), std::size(made));
    for (size_t i = 0; i < textures.size(); ++i) {
        SCOPED_TRACE("render texture " + std::to_string(i));
        EXPECT_EQ(textures[i].values[0], made[i].width);
        EXPECT_EQ(textures[i].values[1], made[i].height);
        EXPECT_EQ(textures[i].values[2], made[i].format);
    }
    EXPECT_EQ(scene->getColorTarget(), textures[0].objects[0]);
    // The first texture is the colour target and has no id in the map, hence the step of one: the
    // texture at index 1 has id 0. The ids do not follow the order of creation throughout, as id 8
    // is made last, at index 12. Ids 6 and 7 stay empty.
    const int ids[] = {0, 1, 2, 3, 4, 5, 9, 10, 11, 12, 13, 8};
    for (size_t i = 0; i < std::size(ids); ++i)
        EXPECT_EQ(scene->getRenderTarget(ids[i]), textures[i + 1].objects[0]) << "id " << ids[i];
    EXPECT_EQ(scene->getRenderTarget(6), nullptr);
    EXPECT_EQ(scene->getRenderTarget(7), nullptr);

    const std::vector<SPassCall> depths = callsOf(EPassCall::CreateDepthBuffer);
    ASSERT_EQ(depths.size(), 6u);
    EXPECT_EQ(scene->getDepthBuffer(0), depths[0].objects[0]);
    EXPECT_EQ(depths[1].values[0], 512) << "the self-shadow depth, held by its passes only";
    for (int i = 0; i < 4; ++i) {
        // The self-shadow depth at index 1 is not in the map, so from here the ids lag by one: id
        // 1 is the buffer made at index 2, and id 4 the one at index 5.
        EXPECT_EQ(scene->getDepthBuffer(1 + i), depths[static_cast<size_t>(2 + i)].objects[0]);
        EXPECT_EQ(depths[static_cast<size_t>(2 + i)].values[0], 1024);
    }
    EXPECT_EQ(scene->dropShadow.cascadeMatrices.size(), 4u);
    ASSERT_NE(scene->constants, nullptr);
    ASSERT_NE(scene->constants->GetBuffer(1), nullptr);
    // 1024 bytes are 64 registers, which leaves room for the cascade index at register 20 that the
    // drawing test reads.
    EXPECT_EQ(scene->constants->GetBuffer(1)->GetSize(), 1024);

    // Targets and depth of a few passes; a null target is the output target.
    EXPECT_EQ(passAt<CScene::CPass>(*scene, 0x2000)->getTargets().size(), 6u);
    EXPECT_EQ(passAt<CScene::CPass>(*scene, 0x3000)->getDepth(), depths[1].objects[0]);
    EXPECT_EQ(passAt<CScene::CPass>(*scene, 0x6000)->getTargets().size(), 6u);
    EXPECT_EQ(passAt<CScene::CPass>(*scene, 0xb001)->getTargets(), std::vector<Vurne::ITexture*>{nullptr});
    EXPECT_EQ(passAt<CScene::CPass>(*scene, 0xb001)->getDepth(), nullptr);
    EXPECT_EQ(passAt<CScene::CPass>(*scene, 0xb002)->getDepth(), scene->getDepthBuffer(0));
}

TEST_F(ScenePipelineTest, WithoutEffectFilesTheEffectPassesAreLeftOutAndTheOthersDoNothing)
{
    std::unique_ptr<CScene> scene = makeScene();
    // The sixteen passes less three. The others stay in the table without their effects, so their
    // render has to accept a null effect.
    EXPECT_EQ(scene->getPasses().size(), 13u);
    EXPECT_EQ(passAt<CScene::CPass>(*scene, 0x9000), nullptr);
    auto* blur = passAt<Vaskel::CScenePass_BlurMSM>(*scene, 0x3100);
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(blur->firstEffect, nullptr);
    EXPECT_NE(blur->workTarget, nullptr) << "made before the effect failed";
    SSubsetRenderState block;
    block.hidden = 0;
    block.drawToGBuffer = 1;
    Vurne::IDeviceState* state = testApp.device().CreateDeviceState();
    pushModel(*scene, &block, state, "g");
    // The calls made while building are dropped, so that the counts below belong to one frame
    // only.
    log.clear();
    scene->render();
    EXPECT_EQ(draws, std::vector<std::string>{"g"});
    // Each pass resets the device state, even one that has no effect and draws nothing.
    EXPECT_EQ(callsOf(EPassCall::ResetState).size(), 13u) << "one per pass";
    EXPECT_TRUE(scene->getDrawCommands().empty());
    state->Release();
}

TEST_F(ScenePipelineTest, PassConstantsMatchTheirTables)
{
    writeEffects();
    std::unique_ptr<CScene> scene = makeScene();

    auto* blur = passAt<Vaskel::CScenePass_BlurMSM>(*scene, 0x3100);
    ASSERT_NE(blur, nullptr);
    // Half of a symmetric kernel. Each weight serves two taps, one from the table at register 6
    // and one from the table at register 10, so the eight values add up to 0.5 and the doubled sum
    // to 1. Any other sum would brighten or darken the blurred map.
    const float weights[] = {0.156617f, 0.133460f, 0.096912f, 0.059968f,
                             0.031620f, 0.014208f, 0.005440f, 0.001775f};
    float sum = 0.0f;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE("tap " + std::to_string(i));
        // Both effects share the weights and differ in axis only: the first moves in x, the second
        // in y. The loop checks one table of each.
        for (Vurne::ICustomEffect* effect : {blur->firstEffect, blur->secondEffect})
            EXPECT_NEAR(floatsAt(effectBuffer(effect), 0, 8)[static_cast<size_t>(i)], weights[i], 1e-6f);
        sum += 2.0f * weights[i];
        const std::vector<float> nearX = floatsAt(effectBuffer(blur->firstEffect), 6, 16);
        const std::vector<float> farY = floatsAt(effectBuffer(blur->secondEffect), 10, 16);
        // Offsets are x, y pairs in texture units of the 512-wide map, spaced 0.8 texels apart.
        // Tap 2 lies at -1.6 / 512 in the near table and at 4.8 / 512 in the far one.
        EXPECT_FLOAT_EQ(nearX[static_cast<size_t>(2 * i)], -(0.8f * static_cast<float>(i)) / 512.0f);
        EXPECT_EQ(nearX[static_cast<size_t>(2 * i + 1)], 0.0f);
        EXPECT_EQ(farY[static_cast<size_t>(2 * i)], 0.0f);
        EXPECT_FLOAT_EQ(farY[static_cast<size_t>(2 * i + 1)], (6.4f - 0.8f * static_cast<float>(i)) / 512.0f);
    }
    EXPECT_NEAR(sum, 1.0f, 1e-5f);

    auto* scattering = passAt<Vaskel::CScenePass_SSSSS>(*scene, 0x5f00);
    ASSERT_NE(scattering, nullptr);
    // Pairs of weight and offset, with the centre tap first and the others from -3 to 3. The
    // offsets are 3 * t * t with the sign of t, for t in steps of 1/12, so they lie closer near
    // the centre: t = -11/12 gives -2.520833. A weight is half the distance between the two
    // neighbouring offsets: (3 - 2.083333) / 2 = 0.458333. An end tap has one neighbour only, so
    // it gets (3 - 2.520833) / 2 = 0.239583.
    const float kernel[25][2] = {
        {0.020833f, 0.0f},       {0.239583f, -3.0f},      {0.458333f, -2.520833f}, {0.416667f, -2.083333f},
        {0.375f, -1.6875f},      {0.333333f, -1.333333f}, {0.291667f, -1.020833f}, {0.25f, -0.75f},
        {0.208333f, -0.520833f}, {0.166667f, -0.333333f}, {0.125f, -0.1875f},      {0.083333f, -0.083333f},
        {0.041667f, -0.020833f}, {0.041667f, 0.020833f},  {0.083333f, 0.083333f},  {0.125f, 0.1875f},
        {0.166667f, 0.333333f},  {0.208333f, 0.520833f},  {0.25f, 0.75f},          {0.291667f, 1.020833f},
        {0.333333f, 1.333333f},  {0.375f, 1.6875f},       {0.416667f, 2.083333f},  {0.458333f, 2.520833f},
        {0.239583f, 3.0f}};
    const std::vector<float> taps = floatsAt(effectBuffer(scattering->secondEffect), 2, 100);
    for (size_t i = 0; i < 25; ++i) {
        SCOPED_TRACE("kernel tap " + std::to_string(i));
        // Each tap fills one register: the same weight for all three colour channels, then the
        // offset in the fourth float.
        for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(taps[i * 4 + c], kernel[i][0], 1e-5f);
        EXPECT_NEAR(taps[i * 4 + 3], kernel[i][1], 1e-5f);
    }

    auto* line = passAt<Vaskel::CScenePass_Effect>(*scene, 0x9000);
    ASSERT_NE(line, nullptr);
    // The eight neighbours of a pixel as x, y pairs, without the pixel itself. Even entries are
    // divided by the width and odd ones by the height, so (-1, -1) becomes (-1/64, -1/48).
    const float neighbours[16] = {-1, -1, 0, -1, 1, -1, -1, 0, 1, 0, -1, 1, 0, 1, 1, 1};
    const std::vector<float> offsets = floatsAt(effectBuffer(line->effect), 0, 16);
    for (size_t i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(offsets[i], neighbours[i] / (i % 2 ? 48.0f : 64.0f)) << i;
    auto* antiAlias = passAt<Vaskel::CScenePass_Effect>(*scene, 0xb001);
    EXPECT_EQ(floatsAt(effectBuffer(antiAlias->effect), 0, 4),
              (std::vector<float>{1.0f / 64.0f, 1.0f / 48.0f, 0.0f, 1.0f}));
}

// The occlusion pass's per-frame constants: a perspective camera's
// projection is made to give linear depth; an orthographic one is kept.
TEST_F(ScenePipelineTest, OcclusionConstantsForBothProjections)
{
    writeEffects();
    std::unique_ptr<CScene> scene = makeScene();
    auto* occlusion = passAt<Vaskel::CScenePass_HBAO>(*scene, 0x3400);
    ASSERT_NE(occlusion, nullptr);
    Vurne::IConstantBuffer* buffer = effectBuffer(occlusion->aoEffect);

    struct SCase {
        const char* name;
        bool orthographic;
    };
    // Both cases use the same scene, and the orthographic projection is not undone. The
    // perspective case therefore has to come first.
    for (const SCase& c : {SCase{"perspective", false}, SCase{"orthographic", true}}) {
        SCOPED_TRACE(c.name);
        if (c.orthographic) scene->camera->SetOrtho(64.0f, 48.0f, 10.0f, 1000.0f);
        // The camera must be updated before bindTargets, or the pass would write constants from
        // the projection before SetOrtho.
        scene->camera->Update();
        occlusion->bindTargets(*scene);
        Vurne::Matrix4x4 projection = *scene->camera->GetProjectionMatrix();
        const float nearZ = scene->camera->GetNear();
        const float farZ = scene->camera->GetFar();
        if (!c.orthographic) {
            // These two entries turn view depth z into (z - near) / (far - near), which is 0 at
            // the near plane, 1 at the far plane and even in between. With near 10 and far 1000, z
            // = 505 gives 0.5. An orthographic projection is linear already and is left alone.
            projection(2, 2) = 1.0f / (farZ - nearZ);
            projection(3, 2) = nearZ / (nearZ - farZ);
        }
        // The inverse is stored transposed, so four floats in a row of the buffer are the factors
        // of one result component.
        const Vurne::Matrix4x4 inverse = projection.Inverse().Transpose();
        const std::vector<float> written = floatsAt(buffer, 4, 16);
        for (size_t i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(written[i], inverse.m[i]) << "element " << i;
        const std::vector<float> c8 = floatsAt(buffer, 8, 4);
        EXPECT_EQ(c8, (std::vector<float>{64.0f, 48.0f, 0.5f, 0.25f}));
        const std::vector<float> c9 = floatsAt(buffer, 9, 4);
        EXPECT_FLOAT_EQ(c9[0], 0.02f);
        // Half the height divided by the tangent of half the field of view: the size in pixels of
        // one unit at distance 1. The factor 0.017453292 turns degrees into radians. A field of
        // view of 90 degrees would give 24.
        EXPECT_NEAR(c9[1], 48.0f / (2.0f * std::tan(scene->camera->GetFov() * 0.017453292f * 0.5f)), 1e-3f);
        // The first matrix takes texture (0.5, 0.5) at depth 0 to clip (0, 0) at the near plane.
        const std::vector<float> t = floatsAt(buffer, 0, 16);
        // Each sum is one component of the point (0.5, 0.5, 0, 1). The third product is left out
        // because the depth is 0, and the fourth factor is added as it is.
        EXPECT_NEAR(t[0] * 0.5f + t[1] * 0.5f + t[3], 0.0f, 1e-5f);
        EXPECT_NEAR(t[8] * 0.5f + t[9] * 0.5f + t[11], nearZ, 1e-3f);
    }
}

TEST_F(ScenePipelineTest, ClearsDepthsFirstThenColoursAndDrawsEachCascade)
{
    writeEffects();
    std::unique_ptr<CScene> scene = makeScene();
    // The block casts a drop shadow but stays hidden otherwise, so the drop-shadow pass alone
    // draws it, and each entry in draws stands for one cascade.
    SSubsetRenderState block;
    block.castDropShadow = 1;
    block.hiddenFromDropShadowMap = 0;
    Vurne::IDeviceState* state = testApp.device().CreateDeviceState();
    scene->addDrawCommand(
        reinterpret_cast<Vurne::IMeshBuffer*>(&modelMarker), state, nullptr, {}, {},
        [this](CScene& s) {
            int32_t index = -1;
            // Register 20 of the scene's buffer holds the cascade index as an integer, not a
            // float. The scene has to write it before each cascade's draws, as the callback reads
            // it while drawing.
            std::memcpy(&index, s.constants->GetBuffer(1)->GetData() + 20 * 16, sizeof index);
            draws.push_back(std::to_string(index));
        },
        &block);
    scene->dropShadow.activeCascades = 2;
    log.clear();
    scene->render();
    EXPECT_EQ(draws, (std::vector<std::string>{"0", "1"})) << "once per active cascade, with its index";

    std::vector<std::string> clears;
    for (const SPassCall& call : log) {
        if (call.call == EPassCall::ClearDepth) clears.push_back("depth");
        if (call.call == EPassCall::ClearRenderTarget)
            clears.push_back(call.colour == Vurne::ColorF(1, 1, 1, 1) ? "white" : "clear");
    }
    // All depth clears come before the colour clears, and the white ones come last. Six depth
    // buffers are cleared although only two cascades are active.
    const std::vector<std::string> order = {"depth", "depth", "depth", "depth", "depth", "depth",
                                            "clear", "clear", "clear", "clear", "clear", "clear",
                                            "white", "white", "white", "white", "white", "white"};
    EXPECT_EQ(clears, order);
    const std::vector<SPassCall> copies = callsOf(EPassCall::CopyRenderTarget);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].objects, (std::vector<const void*>{nullptr, scene->getColorTarget()}));
    state->Release();
}

// Which passes draw a model block, by its words; 3D sprites and particles
// by their owner slots.
TEST(SceneFilters, RouteCommandsByTheirBlocks)
{
    using namespace Vaskel::SceneFilters;
    using Filter = bool (*)(const Vaskel::SDrawCommand&);
    // The position in this list is the position of the letter in accepted, in the order G S D s d
    // F A P p. A filter added in the middle shifts every string below.
    const Filter filters[] = {gBuffer, selfShadowMap, dropShadowMap, selfShadow, dropShadow,
                              forward, alphaModel,    sprite3D,      particle};
    struct SCase {
        const char* name;
        void (*shape)(Vaskel::SDrawCommand&, SSubsetRenderState&);
        const char* accepted;  // one letter per filter above
    };
    // Static, so that the lambdas can use it without a capture; with one they would not convert to
    // the plain function pointer in SCase.
    static int owner = 0;
    const SCase cases[] = {
        {"hidden model block", [](auto& c, auto&) { c.model = &owner; }, "---------"},
        {"opaque forward block",
         [](auto& c, auto& b) {
             // A fresh block is hidden and has every use switched off, so a case sets just the
             // words it needs.
             c.model = &owner;
             b.hidden = 0;
             b.drawForward = 1;
         },
         "-----F---"},
        {"transparent block",
         [](auto& c, auto& b) {
             c.model = &owner;
             b.hidden = 0;
             b.drawForward = 1;
             // The same block with a blend mode of 3 leaves the forward pass and goes to the alpha
             // pass, so it is not drawn twice.
             b.blendMode = 3;
         },
         "------A--"},
        {"G-buffer and receivers",
         [](auto& c, auto& b) {
             c.model = &owner;
             b.hidden = 0;
             b.drawToGBuffer = 1;
             b.receiveSelfShadow = 1;
             b.receiveDropShadow = 1;
         },
         "G--sd----"},
        {"hidden caster still casts",
         [](auto& c, auto& b) {
             // The hidden word is left set here. It keeps the block from the visible passes, while
             // each shadow map has a hidden word of its own, cleared below.
             c.model = &owner;
             b.castSelfShadow = 1;
             b.castDropShadow = 1;
             b.hiddenFromSelfShadowMap = 0;
             b.hiddenFromDropShadowMap = 0;
         },
         "-SD------"},
        {"caster hidden from the maps",
         [](auto& c, auto& b) {
             c.model = &owner;
             b.castSelfShadow = 1;
             b.castDropShadow = 1;
         },
         "---------"},
        {"model without a block", [](auto& c, auto&) { c.model = &owner; }, "---------"},
        {"3D sprite", [](auto& c, auto&) { c.sprite3D = &owner; }, "-------P-"},
        {"reserved slot", [](auto& c, auto&) { c.reserved2 = &owner; }, "-------P-"},
        {"particles", [](auto& c, auto&) { c.particle = &owner; }, "--------p"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        Vaskel::SDrawCommand command;
        SSubsetRenderState block;
        c.shape(command, block);
        // The case without a block is found by its name, so renaming it would give it a block. Its
        // subset stays null, which the filters must accept.
        if (command.model && std::string(c.name) != "model without a block") command.subset = &block;
        std::string accepted;
        // A filter that accepts where a dash is expected adds a question mark, so the failing text
        // shows which filter it was. A filter that wrongly declines shows as a dash in place of
        // its letter.
        for (size_t i = 0; i < std::size(filters); ++i)
            accepted += filters[i](command) ? c.accepted[i] == '-' ? '?' : c.accepted[i] : '-';
        EXPECT_EQ(accepted, c.accepted);
    }
}

// How each pass runs what it accepts: scene constants bound for the shadow,
// forward and alpha passes; lighting counters for the G-buffer, forward and
// alpha passes; a failed Begin skips the command in that pass.
TEST_F(ScenePipelineTest, VariantsCountersAndTheLineEffect)
{
    writeEffects();
    std::unique_ptr<CScene> scene = makeScene();
    SSubsetRenderState gBlock;
    gBlock.hidden = 0;
    gBlock.drawToGBuffer = 1;
    // Picks lighting counter 4, the one the line effect depends on, while the forward block below
    // uses 7.
    gBlock.lighting = 0x104;  // only the low byte counts: counter 4
    SSubsetRenderState forwardBlock;
    forwardBlock.hidden = 0;
    forwardBlock.drawForward = 1;
    forwardBlock.lighting = 7;
    Vurne::IDeviceState* gState = testApp.device().CreateDeviceState();
    Vurne::IDeviceState* forwardState = testApp.device().CreateDeviceState();
    Vurne::IDeviceState* failing = testApp.device().CreateDeviceState();
    // The failing command shares its block with the good one, so the filters accept both and only
    // Begin makes the difference.
    Vurne::SetBeginFailureForTests(failing, 1);
    pushModel(*scene, &gBlock, gState, "g");
    pushModel(*scene, &forwardBlock, forwardState, "f");
    pushModel(*scene, &forwardBlock, failing, "skipped");
    auto* line = passAt<Vaskel::CScenePass_Effect>(*scene, 0x9000);
    scene->render();
    // The G-buffer pass has a lower key than the forward pass, so g comes first. The command whose
    // Begin failed must not reach its callback.
    EXPECT_EQ(draws, (std::vector<std::string>{"g", "f"}));
    EXPECT_EQ(gState->GetRecord().sceneConstants, nullptr) << "G-buffer: no scene constants";
    // The forward pass needs the scene's constants bound to the command's own state; the G-buffer
    // pass leaves that state without them.
    EXPECT_EQ(forwardState->GetRecord().sceneConstants, scene->constants);
    EXPECT_EQ(scene->getCounter(4), 1);
    EXPECT_EQ(scene->getCounter(7), 1) << "the skipped command counts nothing";
    EXPECT_EQ(line->effect->GetDrawCount(), 1) << "a block of lighting 4 was drawn";
    // The pass writes the depth range, far minus near, at register 4 when it renders, so this
    // value is checked after the frame and not after initialize.
    EXPECT_FLOAT_EQ(floatsAt(effectBuffer(line->effect), 4, 1)[0],
                    scene->camera->GetFar() - scene->camera->GetNear());

    // Next frame without a lighting-4 block: the counters restart, no line effect.
    pushModel(*scene, &forwardBlock, forwardState, "f");
    scene->render();
    EXPECT_EQ(scene->getCounter(4), 0);
    // The draw count runs on from the first frame, so it stays at 1 when the effect is skipped.
    EXPECT_EQ(line->effect->GetDrawCount(), 1);
    gState->Release();
    forwardState->Release();
    failing->Release();
}

TEST_F(ScenePipelineTest, SpaceBarPicksExactlyOneFinalCopy)
{
    writeEffects();
    std::unique_ptr<CScene> scene = makeScene();
    auto* antiAlias = passAt<Vaskel::CScenePass_Effect>(*scene, 0xb001);
    auto* plain = passAt<Vaskel::CScenePass_Effect>(*scene, 0xb002);
    ASSERT_TRUE(antiAlias && plain);
    Vurne::IDeviceState* state = testApp.device().CreateDeviceState();
    int sprite = 0;
    struct SCase {
        int held, antiAliased, plain;
    };
    // The draw counts add up over the frames. With no key the anti-aliased copy runs, giving 1 and
    // 0; with the space bar, 57, the plain one, giving 1 and 1; with the neighbouring key 56 the
    // anti-aliased one again, giving 2 and 1. Exactly one count grows per frame.
    for (const SCase& c : {SCase{-1, 1, 0}, SCase{57, 1, 1}, SCase{56, 2, 1}}) {
        SCOPED_TRACE("held key " + std::to_string(c.held));
        keys.held = c.held;
        // The command is added in each round because render empties the queue. The address of an
        // int again serves as a mark only.
        scene->addDrawCommand(reinterpret_cast<Vurne::ISprite3DObject*>(&sprite), state, nullptr, {}, {}, {},
                              nullptr);
        scene->render();
        EXPECT_EQ(antiAlias->effect->GetDrawCount(), c.antiAliased);
        EXPECT_EQ(plain->effect->GetDrawCount(), c.plain);
    }
    state->Release();
}

TEST_F(ScenePipelineTest, ReleaseResourcesKeepsTheEntriesHoldingNull)
{
    writeEffects();
    std::unique_ptr<CScene> scene = makeScene();
    scene->releaseResources();
    EXPECT_EQ(scene->initialized, 0);
    EXPECT_TRUE(scene->getPasses().empty());
    // The pointers are cleared as well as released, so the scene can be released a second time
    // further down.
    EXPECT_EQ(scene->constants, nullptr);
    EXPECT_EQ(scene->camera, nullptr);
    EXPECT_EQ(scene->getRenderTarget(0), nullptr);
    // Setting an id after the release finds a null entry: nothing to release.
    Vurne::ITexture* texture = testApp.device().CreateRenderTexture(4, 4, 2, 0, 0, 0);
    scene->setRenderTarget(0, texture);
    // Setting the same texture again takes one reference and gives one back, so the count does not
    // grow.
    scene->setRenderTarget(0, texture);
    EXPECT_EQ(texture->GetRefCount(), 2) << "one for the creator, one for the map";
    // The map gives up its reference, which leaves the creator's alone.
    scene->releaseResources();
    EXPECT_EQ(texture->GetRefCount(), 1);
    texture->Release();
    // A render with no pass and no constant set still empties the queue.
    Vurne::IDeviceState* state = testApp.device().CreateDeviceState();
    // Neither a pass nor a block is there to accept this command, so its callback must not run.
    pushModel(*scene, nullptr, state, "never");
    scene->render();
    EXPECT_TRUE(draws.empty());
    EXPECT_TRUE(scene->getDrawCommands().empty());
    state->Release();
}

// A pass that notes attach and its renders.
class CNotingPass final : public CScene::CPass {
public:
    explicit CNotingPass(std::string tag) : tag(std::move(tag)) {}
    // Counting shows that setPass calls attach when it puts a pass into the table, before any
    // render.
    void attach(CScene&) override { ++attached; }
    void render(CScene&) override {}
    std::string tag;
    int attached = 0;
};

TEST(ScenePassTable, InsertReplaceAndRemoveKeepUnsignedOrder)
{
    // Declared before the scene, so the app and its device are destroyed after it.
    SceneTestApp testApp;
    CScene scene;
    auto make = [](const char* tag) { return new CNotingPass(tag); };
    auto tags = [&scene] {
        std::string text;
        // The static cast holds because the scene was not initialized, so its table contains only
        // the passes made in this test.
        for (const auto& [key, pass] : scene.getPasses()) text += static_cast<CNotingPass*>(pass)->tag;
        return text;
    };
    CNotingPass* high = make("h");
    CNotingPass* low = make("l");
    CNotingPass* middle = make("m");
    CNotingPass* replacement = make("r");
    // The highest key goes in first, so the order checked below comes from sorting and not from
    // the order of the calls. As a signed number 0x80000000 would be the lowest key and come
    // first.
    scene.setPass(0x80000000u, high);
    scene.setPass(1, low);
    scene.setPass(0x9000, middle);
    EXPECT_EQ(tags(), "lmh") << "0x80000000 sorts last as an unsigned key";
    // One reference belongs to the test, which created the pass, and one to the table.
    EXPECT_EQ(high->getRefCount(), 2);
    EXPECT_EQ(high->attached, 1);
    scene.setPass(0x9000, replacement);
    EXPECT_EQ(tags(), "lrh");
    EXPECT_EQ(middle->getRefCount(), 1) << "the replaced pass was released by the table";
    scene.setPass(0x1234, nullptr);
    EXPECT_EQ(tags(), "lrh") << "null for an absent key changes nothing";
    // Null under a key in use removes the entry and releases its pass, unlike the call for the
    // absent key above.
    scene.setPass(1, nullptr);
    EXPECT_EQ(tags(), "rh");
    EXPECT_EQ(low->getRefCount(), 1);
    // These are the test's own references. The passes still in the table, high and replacement,
    // live on until the scene lets go of them.
    for (CNotingPass* pass : {high, low, middle, replacement}) pass->release();
}

TEST(SceneTargetMaps, SetReplaceEraseAndBorrow)
{
    SceneTestApp testApp;
    CScene scene;
    Vurne::ITexture* first = testApp.device().CreateRenderTexture(4, 4, 2, 0, 0, 0);
    Vurne::ITexture* second = testApp.device().CreateRenderTexture(4, 4, 2, 0, 0, 0);
    Vurne::IDepthBuffer* depth = testApp.device().CreateDepthBuffer(4, 4);
    scene.setRenderTarget(3, first);
    EXPECT_EQ(scene.getRenderTarget(3), first);
    EXPECT_EQ(first->GetRefCount(), 2) << "getRenderTarget adds no reference";
    // Replacing takes a reference to the new texture and gives back the one held on the old, so
    // first drops to its creator's reference.
    scene.setRenderTarget(3, second);
    EXPECT_EQ(first->GetRefCount(), 1);
    scene.setRenderTarget(3, nullptr);
    EXPECT_EQ(second->GetRefCount(), 1);
    EXPECT_EQ(scene.getRenderTarget(3), nullptr);
    // Removing an id that was not set must do nothing, as there is no texture to release.
    scene.setRenderTarget(7, nullptr);
    EXPECT_EQ(scene.getRenderTarget(7), nullptr);
    scene.setDepthBuffer(1, depth);
    // A repeated set must leave the count at 2, one for the creator and one for the map, just as
    // for render targets.
    scene.setDepthBuffer(1, depth);
    EXPECT_EQ(depth->GetRefCount(), 2);
    // The texture stays in the map while the test gives up its own reference below, so from then
    // on the map's reference alone keeps it alive.
    scene.setRenderTarget(5, first);
    first->Release();
    second->Release();
    depth->Release();
}

}  // namespace
