/*
 * Runs a frame as a queue of draw commands replayed by a list of passes sorted by key. setViewport
 * has to come before initialize, which sizes the render targets from it and builds the passes
 * around them. In a frame, commands and shadow casters are added, fitShadowsToView turns the
 * casters into matrices, and render writes those matrices to the scene constants, runs the passes
 * and empties the queue. executeCommand plays one command and can count it, and those counts
 * decide whether the later line pass runs. Targets, depth buffers and passes are reference
 * counted, and the tables here hold one reference per entry.
 */
#include "Scene/CScene.h"

#include <algorithm>

#include "App/AppGlobals.h"
#include "App/CApp.h"
#include "Scene/CPass_ClearTarget.h"
#include "Scene/CScenePass.h"
#include "Scene/CScenePass_BlurMSM.h"
#include "Scene/CScenePass_Effect.h"
#include "Scene/CScenePass_HBAO.h"
#include "Scene/CScenePass_SSSSS.h"
#include "Scene/SSubsetRenderState.h"
#include "Scene/SceneDrawPasses.h"
#include "Scene/ScenePassEffects.h"
#include "Vurne/ICamera.h"
#include "Vurne/IConstantBufferSet.h"
#include "Vurne/ICustomEffect.h"
#include "Vurne/IDepthBuffer.h"
#include "Vurne/IDeviceState.h"
#include "Vurne/IKeyboard.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"

namespace Vaskel {

namespace {

using Vurne::Matrix4x4;

constexpr int kFrameBuffer = 1;          // the scene's buffer in both banks
constexpr int kFrameBufferBytes = 1024;  // vertex bank: the shadow matrices
constexpr int kSelfShadowRegister = 0;
// A register is 16 bytes: the self-shadow matrix takes 64, registers 0 to 3, so the cascades begin
// at 4 and their four matrices end at 19. That is 320 of the buffer's 1024 bytes. The count below
// sits in the pixel bank and so cannot collide.
constexpr int kCascadeRegister = 4;
constexpr int kCascadeCountRegister = 5;  // pixel bank
constexpr int kSelfShadowMapSize = 512;
constexpr int kDropShadowMapSize = 1024;
constexpr unsigned kDropShadowCascades = 4;
constexpr int kColourFormat = 2;
constexpr int kLightFormat = 4;
constexpr int kShadowMapFormat = 6;
// Entry i belongs to target id i. If kGBufferTargets grows without new entries here, the added
// formats are 0.
constexpr int kGBufferFormats[CScene::kGBufferTargets] = {2, 6, 4, 2, 2, 2};
constexpr int kLineCounter = 4;    // blocks drawn with lighting 4 ask for the line effect
constexpr int kPlainCopyKey = 57;  // the space bar: held, the final copy is not anti-aliased

// The pass keys of the pipeline, in order.
constexpr uint32_t kClearKey = 0x0000;
constexpr uint32_t kGBufferKey = 0x2000;
constexpr uint32_t kSelfShadowMapKey = 0x3000;
constexpr uint32_t kDropShadowMapKey = 0x3001;
// The blur is given the self-shadow map as both target and input, so its key lies after the pass
// that draws the map and before the passes from 0x3200 on that build up the light target.
constexpr uint32_t kBlurKey = 0x3100;
constexpr uint32_t kSelfShadowKey = 0x3200;
constexpr uint32_t kDropShadowKey = 0x3300;
constexpr uint32_t kOcclusionKey = 0x3400;
constexpr uint32_t kForwardKey = 0x4000;
constexpr uint32_t kScatteringKey = 0x5f00;
constexpr uint32_t kAlphaKey = 0x6000;
constexpr uint32_t kSprite3DKey = 0x7000;
constexpr uint32_t kParticleKey = 0x8000;
constexpr uint32_t kLineKey = 0x9000;
constexpr uint32_t kAntiAliasKey = 0xb001;
constexpr uint32_t kPlainCopyPassKey = 0xb002;

template <class T>
void releaseAndClear(T*& object)
{
    if (object) object->Release();
    object = nullptr;
}

// Hands a new pass to the table under its key and drops the creator's reference.
void addPass(CScene& scene, uint32_t key, CScene::CPass* pass)
{
    scene.setPass(key, pass);
    pass->release();
}

int plainCopyHeld()
{
    const CApp* app = CApp::instance;
    // Without an application or keyboard the answer is 0, which selects the anti-aliased copy.
    return app && app->keyboard && app->keyboard->IsKeyDown(kPlainCopyKey, 0) ? 1 : 0;
}

}  // namespace

Vurne::IRenderDevice* CScene::renderDevice()
{
    const CApp* app = CApp::instance;
    return app ? app->renderDevice : nullptr;
}

CScene::CScene()
{
    if (Vurne::IRenderDevice* device = renderDevice()) camera = device->CreateCamera();
    selfShadow.reset();
    dropShadow.reset();
}

CScene::~CScene()
{
    releaseResources();
    for (auto& [id, target] : m_renderTargets)
        if (target) target->Release();
    for (auto& [id, depth] : m_depthBuffers)
        if (depth) depth->Release();
}

void CScene::setViewport(int x, int y, int width, int height)
{
    m_viewport = {x, y, width, height};
    if (!camera) return;
    camera->LookAt({0.0f, 0.0f, -512.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    // A zero height would give an infinite aspect: keep the camera's own.
    const float aspect =
        height != 0 ? static_cast<float>(width) / static_cast<float>(height) : camera->GetAspect();
    // The first value is pi / 4, or 45 degrees. A 1280 by 720 viewport gives an aspect of about
    // 1.78.
    camera->SetPerspective(0.7853982f, aspect, 10.0f, 10000000.0f);
}

void CScene::initialize()
{
    if (!appGlobals().enable3D) return;
    Vurne::IRenderDevice* device = renderDevice();
    if (!device) return;
    // A second call rebuilds: equal ids and keys replace their old entries, and the old objects'
    // references are released.
    Vurne::IDepthBuffer* selfShadowDepth = buildTargets(*device);
    buildPasses(*device, selfShadowDepth);
    if (selfShadowDepth) selfShadowDepth->Release();  // the passes hold their own
    if (constants) constants->Release();
    constants = device->CreateConstantBufferSet();
    if (constants) constants->CreateBuffer(kFrameBuffer, kFrameBufferBytes);
    initialized = 1;
}

// Made in the order below; each map entry keeps one reference and the
// creation references are given back at once. The colour target stays in
// its field; the self-shadow depth is handed back for the passes.
Vurne::IDepthBuffer* CScene::buildTargets(Vurne::IRenderDevice& device)
{
    const int w = m_viewport[2];
    const int h = m_viewport[3];
    auto storeTarget = [this](int id, Vurne::ITexture* target) {
        // setRenderTarget adds the map's reference, so the Release after it leaves just that one.
        // A failed creation passes null, which removes an older entry of that id.
        setRenderTarget(id, target);
        if (target) target->Release();
    };
    auto storeDepth = [this](int id, Vurne::IDepthBuffer* depth) {
        setDepthBuffer(id, depth);
        if (depth) depth->Release();
    };
    releaseAndClear(m_colorTarget);
    m_colorTarget = device.CreateRenderTexture(w, h, kColourFormat, 0, 0, 0);
    storeDepth(kMainDepth, device.CreateDepthBuffer(w, h));
    for (int i = 0; i < kGBufferTargets; ++i)
        storeTarget(i, device.CreateRenderTexture(w, h, kGBufferFormats[i], 0, 0, 0));
    selfShadow.setMapSize(kSelfShadowMapSize, kSelfShadowMapSize, 0);
    Vurne::IDepthBuffer* selfShadowDepth = device.CreateDepthBuffer(kSelfShadowMapSize, kSelfShadowMapSize);
    storeTarget(kSelfShadowMap, device.CreateRenderTexture(kSelfShadowMapSize, kSelfShadowMapSize,
                                                           kShadowMapFormat, 0, 0, 0));
    dropShadow.setMapSize(kDropShadowMapSize, kDropShadowMapSize, kDropShadowCascades);
    // setMapSize has just set up cascadeSizes, so this loop must follow it. Cascade 2 is stored
    // under kFirstCascadeTarget + 2 and kFirstCascadeDepth + 2, the ids buildPasses forms again.
    for (size_t i = 0; i < dropShadow.cascadeSizes.size(); ++i) {
        const int width = dropShadow.cascadeSizes[i].width;
        const int height = dropShadow.cascadeSizes[i].height;
        Vurne::IDepthBuffer* depth = device.CreateDepthBuffer(width, width);
        storeTarget(kFirstCascadeTarget + static_cast<int>(i),
                    device.CreateRenderTexture(width, height, kColourFormat, 0, 0, 0));
        storeDepth(kFirstCascadeDepth + static_cast<int>(i), depth);
    }
    storeTarget(kLightTarget, device.CreateRenderTexture(w, h, kLightFormat, 0, 0, 0));
    return selfShadowDepth;
}

void CScene::buildPasses(Vurne::IRenderDevice&, Vurne::IDepthBuffer* selfShadowDepth)
{
    Vurne::IDepthBuffer* mainDepth = getDepthBuffer(kMainDepth);
    Vurne::ITexture* lightTarget = getRenderTarget(kLightTarget);
    Vurne::ITexture* shadowMap = getRenderTarget(kSelfShadowMap);
    const int x = m_viewport[0];
    const int y = m_viewport[1];
    const int w = m_viewport[2];
    const int h = m_viewport[3];

    auto* clear = new CPass_ClearTarget();
    clear->addDepthClear(mainDepth);
    clear->addDepthClear(selfShadowDepth);
    for (size_t i = 0; i < dropShadow.cascadeSizes.size(); ++i)
        clear->addDepthClear(getDepthBuffer(kFirstCascadeDepth + static_cast<int>(i)));
    for (int i = 0; i < kGBufferTargets; ++i)
        clear->addColorClear(getRenderTarget(i), {0.0f, 0.0f, 0.0f, 0.0f});
    // The light target and the shadow maps start at 1, not 0, so what no later pass draws reads as
    // white. The colour target has no clear here; render calls CopyRenderTarget on it before the
    // passes run.
    clear->addColorClear(lightTarget, {1.0f, 1.0f, 1.0f, 1.0f});
    clear->addColorClear(shadowMap, {1.0f, 1.0f, 1.0f, 1.0f});
    for (size_t i = 0; i < dropShadow.cascadeSizes.size(); ++i)
        clear->addColorClear(getRenderTarget(kFirstCascadeTarget + static_cast<int>(i)),
                             {1.0f, 1.0f, 1.0f, 1.0f});
    addPass(*this, kClearKey, clear);

    auto* gBuffer = new CPass_GBuffer();
    for (int i = 0; i < kGBufferTargets; ++i) gBuffer->addTarget(getRenderTarget(i));
    gBuffer->setDepth(mainDepth);
    addPass(*this, kGBufferKey, gBuffer);

    auto* selfShadowMap = new CPass_SelfShadowMap();
    selfShadowMap->addTarget(shadowMap);
    selfShadowMap->setDepth(selfShadowDepth);
    addPass(*this, kSelfShadowMapKey, selfShadowMap);

    // Gets neither target nor depth here, since the cascades have a pair each in the tables rather
    // than one fixed pair for the pass.
    addPass(*this, kDropShadowMapKey, new CPass_DropShadowMap());

    auto* blur = new CScenePass_BlurMSM();
    blur->addTarget(shadowMap);
    blur->create(0, 0, kSelfShadowMapSize, kSelfShadowMapSize, shadowMap);
    addPass(*this, kBlurKey, blur);

    // This pass, the drop shadow and the occlusion share the light target and the main depth, so
    // their results gather in one texture in key order.
    auto* selfShadowPass = new CPass_SelfShadow();
    selfShadowPass->addTarget(lightTarget);
    selfShadowPass->setDepth(mainDepth);
    addPass(*this, kSelfShadowKey, selfShadowPass);

    auto* dropShadowPass = new CPass_DropShadow();
    dropShadowPass->addTarget(lightTarget);
    dropShadowPass->setDepth(mainDepth);
    addPass(*this, kDropShadowKey, dropShadowPass);

    auto* occlusion = new CScenePass_HBAO();
    occlusion->addTarget(lightTarget);
    occlusion->setDepth(mainDepth);
    occlusion->create(x, y, w, h, getRenderTarget(1), getRenderTarget(2));
    addPass(*this, kOcclusionKey, occlusion);

    auto* forward = new CPass_ForwardRendering();
    forward->addTarget(m_colorTarget);
    forward->setDepth(mainDepth);
    addPass(*this, kForwardKey, forward);

    // Is handed the colour target both to draw into and as an input. Its key puts it after forward
    // rendering and before the alpha models, sprites and particles, which are therefore not yet in
    // the picture it works on.
    auto* scattering = new CScenePass_SSSSS();
    scattering->addTarget(m_colorTarget);
    scattering->setDepth(mainDepth);
    scattering->create(x, y, w, h, getRenderTarget(0), getRenderTarget(2), getRenderTarget(5), m_colorTarget);
    addPass(*this, kScatteringKey, scattering);

    auto* alpha = new CPass_AlphaModel();
    alpha->addTarget(m_colorTarget);
    // The colour target takes the place of G-buffer target 0 and the targets from 1 up follow in
    // order, so after the first the sequence matches that of the G-buffer pass.
    for (int i = 1; i < kGBufferTargets; ++i) alpha->addTarget(getRenderTarget(i));
    alpha->setDepth(mainDepth);
    addPass(*this, kAlphaKey, alpha);

    auto* sprites = new CPass_Sprite3D();
    sprites->addTarget(m_colorTarget);
    sprites->setDepth(mainDepth);
    addPass(*this, kSprite3DKey, sprites);

    auto* particles = new CPass_Particle();
    particles->addTarget(m_colorTarget);
    particles->setDepth(mainDepth);
    addPass(*this, kParticleKey, particles);

    addEffectPasses();
}

void CScene::addEffectPasses()
{
    // Floats, because 1 / w in whole numbers would be 0 for a width above 1. The sizes end up in
    // the effects' buffers below, so a changed viewport reaches them only through another
    // initialize.
    const float w = static_cast<float>(m_viewport[2]);
    const float h = static_cast<float>(m_viewport[3]);
    Vurne::IDepthBuffer* mainDepth = getDepthBuffer(kMainDepth);
    // Each effect pass joins the table only when its effect loads.
    auto makePass = [](const char* path) -> CScenePass_Effect* {
        Vurne::ICustomEffect* effect = ScenePassEffects::load(path);
        if (!effect) return nullptr;
        auto* pass = new CScenePass_Effect();
        pass->effect = effect;
        return pass;
    };

    if (CScenePass_Effect* line = makePass("shader/Scene/psLine.cso")) {
        line->addTarget(m_colorTarget);
        line->setDepth(mainDepth);
        // Tested during render, by which time earlier passes of the same frame can have raised the
        // counter through executeCommand.
        line->enabled = [](CScene& scene) { return scene.getCounter(kLineCounter) > 0 ? 1 : 0; };
        line->setup = [](CScene& scene, Vurne::ICustomEffect* effect) {
            if (!scene.camera) return;
            // Worked out at each setup because the camera can change between frames. With the
            // planes from setViewport the range is 10000000 - 10 = 9999990.
            const float depthRange = scene.camera->GetFar() - scene.camera->GetNear();
            if (Vurne::IConstantBuffer* buffer = ScenePassEffects::pixelBuffer(effect))
                buffer->Write(4, 0, &depthRange, sizeof depthRange);
        };
        Vurne::ICustomEffect* effect = line->effect;
        effect->SetTexture(0, getRenderTarget(2));
        effect->SetTexture(1, getRenderTarget(1));
        effect->SetTexture(2, getRenderTarget(3));
        effect->SetTexture(3, getRenderTarget(4));
        effect->SetSamplerState(0, 2, 1);
        effect->SetSamplerState(1, 1, 1);
        effect->GetState()->SetBlendStateSeparate(1, 0, 4, 5, 0, 1, 1, 1, 1, 1, 1);
        effect->GetState()->DisableDepth();
        // The eight neighbours of a pixel, in texture units.
        const float neighbours[16] = {-1 / w, -1 / h, 0 / w,  -1 / h, 1 / w, -1 / h, -1 / w, 0 / h,
                                      1 / w,  0 / h,  -1 / w, 1 / h,  0 / w, 1 / h,  1 / w,  1 / h};
        // Sixteen floats are 64 bytes, registers 0 to 3, which leaves register 4 for the depth
        // range. At 1280 by 720 the first pair is about (-0.00078, -0.00139).
        if (Vurne::IConstantBuffer* buffer = ScenePassEffects::pixelBuffer(effect, 128))
            buffer->Write(0, 0, neighbours, sizeof neighbours);
        addPass(*this, kLineKey, line);
    }

    if (CScenePass_Effect* antiAlias = makePass("shader/Scene/psFXAA.cso")) {
        antiAlias->addTarget(nullptr);
        // The opposite test to the plain copy's, so with both effects loaded just one of the two
        // passes is enabled for a given key state.
        antiAlias->enabled = [](CScene&) { return plainCopyHeld() ? 0 : 1; };
        Vurne::ICustomEffect* effect = antiAlias->effect;
        effect->SetTexture(0, m_colorTarget);
        effect->SetSamplerState(0, 2, 1);
        effect->SetSamplerState(1, 1, 1);
        effect->GetState()->DisableDepth();
        effect->GetState()->SetColorWriteMask(1, 1, 1, 1);
        const float texel[4] = {1.0f / w, 1.0f / h, 0.0f, 1.0f};
        if (Vurne::IConstantBuffer* buffer = ScenePassEffects::pixelBuffer(effect, 16))
            buffer->Write(0, 0, texel, sizeof texel);
        addPass(*this, kAntiAliasKey, antiAlias);
    }

    if (CScenePass_Effect* plain = makePass("shader/PostEffect/psSimple.cso")) {
        plain->addTarget(nullptr);
        plain->setDepth(mainDepth);
        plain->enabled = [](CScene&) { return plainCopyHeld(); };
        Vurne::ICustomEffect* effect = plain->effect;
        effect->SetTexture(0, m_colorTarget);
        effect->SetSamplerState(0, 1, 1);
        effect->GetState()->DisableDepth();
        effect->GetState()->SetColorWriteMask(0, 1, 1, 1);
        addPass(*this, kPlainCopyPassKey, plain);
    }
}

void CScene::releaseResources()
{
    releaseAndClear(constants);
    releaseAndClear(camera);
    releaseAndClear(m_colorTarget);
    releasePasses();
    // The entries stay, holding null.
    for (auto& [id, target] : m_renderTargets) releaseAndClear(target);
    // A null entry reads the same as a missing one in getDepthBuffer, and a later setDepthBuffer
    // fills it again. Erasing inside this loop would end its iterator.
    for (auto& [id, depth] : m_depthBuffers) releaseAndClear(depth);
    initialized = 0;
}

void CScene::releasePasses()
{
    for (auto& [key, pass] : m_passes) pass->release();
    m_passes.clear();
}

// Binary search gives the first entry whose key is not smaller, so the list stays sorted and holds
// a key once: with 0x3000 and 0x3200 present, 0x3100 goes in before 0x3200. Null removes the
// entry, or does nothing when there is none. render walks this same list, so a pass must not call
// this while it runs: insert and erase can end the loop's iterators.
void CScene::setPass(uint32_t key, CPass* pass)
{
    auto at = std::lower_bound(
        m_passes.begin(), m_passes.end(), key,
        [](const std::pair<uint32_t, CPass*>& entry, uint32_t k) { return entry.first < k; });
    if (at != m_passes.end() && at->first == key) {
        // Without this return, release could free the pass before it is stored again.
        if (at->second == pass) return;  // already there: nothing to replace
        at->second->release();
        if (!pass) {
            m_passes.erase(at);
            return;
        }
        at->second = pass;
    } else {
        if (!pass) return;
        m_passes.insert(at, {key, pass});
    }
    pass->attach(*this);
    pass->addRef();
}

void CScene::setRenderTarget(int id, Vurne::ITexture* target)
{
    auto found = m_renderTargets.find(id);
    // Taken before the old reference is released, so that setting the same texture again cannot
    // free it: a count of 1 goes to 2 and back to 1.
    if (target) target->AddRef();
    if (found != m_renderTargets.end()) {
        if (found->second) found->second->Release();
        if (!target) {
            m_renderTargets.erase(found);
            return;
        }
        found->second = target;
    } else if (target) {
        m_renderTargets.emplace(id, target);
    }
}

void CScene::setDepthBuffer(int id, Vurne::IDepthBuffer* depth)
{
    auto found = m_depthBuffers.find(id);
    if (depth) depth->AddRef();
    if (found != m_depthBuffers.end()) {
        if (found->second) found->second->Release();
        if (!depth) {
            m_depthBuffers.erase(found);
            return;
        }
        found->second = depth;
    } else if (depth) {
        m_depthBuffers.emplace(id, depth);
    }
}

Vurne::ITexture* CScene::getRenderTarget(int id) const
{
    // No reference is added: a caller that keeps the pointer must take its own. An unknown id and
    // a null entry both give null.
    const auto found = m_renderTargets.find(id);
    return found != m_renderTargets.end() ? found->second : nullptr;
}

Vurne::IDepthBuffer* CScene::getDepthBuffer(int id) const
{
    const auto found = m_depthBuffers.find(id);
    return found != m_depthBuffers.end() ? found->second : nullptr;
}

void CScene::appendCommand(SDrawCommand& command, Vurne::IDeviceState* state,
                           Vurne::IConstantBufferSet* constantSet, const SetConstantsCallback& setConstants,
                           const SetupStateCallback& setupState, const DrawCallback& draw,
                           SSubsetRenderState* subset)
{
    command.setConstants = setConstants;
    command.setupState = setupState;
    command.draw = draw;
    // No AddRef is made on the state, the constants or the subset here, so the caller keeps them
    // alive until render has emptied the queue.
    command.state = state;
    command.constants = constantSet;
    command.subset = subset;
    m_drawCommands.push_back(std::move(command));
}

void CScene::addDrawCommand(Vurne::ISprite3DObject* owner, Vurne::IDeviceState* state,
                            Vurne::IConstantBufferSet* constantSet, const SetConstantsCallback& setConstants,
                            const SetupStateCallback& setupState, const DrawCallback& draw,
                            SSubsetRenderState* subset)
{
    SDrawCommand command;
    command.sprite3D = owner;
    appendCommand(command, state, constantSet, setConstants, setupState, draw, subset);
}

void CScene::addDrawCommand(Vurne::IMeshBuffer* owner, Vurne::IDeviceState* state,
                            Vurne::IConstantBufferSet* constantSet, const SetConstantsCallback& setConstants,
                            const SetupStateCallback& setupState, const DrawCallback& draw,
                            SSubsetRenderState* subset)
{
    SDrawCommand command;
    command.model = owner;
    appendCommand(command, state, constantSet, setConstants, setupState, draw, subset);
}

void CScene::addDrawCommand(Vurne::IParticleBatch* owner, Vurne::IDeviceState* state,
                            Vurne::IConstantBufferSet* constantSet, const SetConstantsCallback& setConstants,
                            const SetupStateCallback& setupState, const DrawCallback& draw,
                            SSubsetRenderState* subset)
{
    SDrawCommand command;
    command.particle = owner;
    appendCommand(command, state, constantSet, setConstants, setupState, draw, subset);
}

void CScene::executeCommand(SDrawCommand& command, bool bindSceneConstants, bool countsSubset)
{
    // Both callbacks run before the state is tested, so they can be handed null. Their changes are
    // in place when Begin and Apply run.
    if (command.setupState) command.setupState(*this, command.state);
    if (command.setConstants) command.setConstants(*this, command.constants);
    if (!command.state || command.state->Begin() < 0) return;
    if (bindSceneConstants) command.state->SetSceneConstants(constants);
    command.state->Apply();
    if (command.draw) command.draw(*this);
    command.state->End();
    // lightingIndex must be a valid index of m_counters. One drawn subset with index 4 raises that
    // counter to 1, enough to switch on the line pass.
    if (countsSubset && command.subset) ++m_counters[command.subset->lightingIndex()];
}

void CScene::writeFrameConstants()
{
    // Without the set (3D off) there is nowhere to write: the commands are
    // still discarded below.
    if (!constants) return;
    if (Vurne::IConstantBuffer* buffer = constants->GetBuffer(kFrameBuffer)) {
        // View before projection suits row vectors. The transpose puts each column of the product
        // into a register of its own.
        const Matrix4x4 selfShadowMatrix = (selfShadow.lightView * selfShadow.lightProjection).Transpose();
        buffer->Write(kSelfShadowRegister, 0, selfShadowMatrix.m, sizeof selfShadowMatrix.m);
        std::array<Matrix4x4, CParallelLightShadow::kMaxCascades> cascades{};
        // Negative counts are raised to 0 first, as the cast would turn -1 into a huge number.
        // With 3 active cascades three matrices are copied and the fourth slot keeps its default,
        // yet all four are written, 256 bytes in all.
        const size_t count = std::min(static_cast<size_t>(std::max(dropShadow.activeCascades, 0)),
                                      std::min(cascades.size(), dropShadow.cascadeMatrices.size()));
        for (size_t i = 0; i < count; ++i) cascades[i] = dropShadow.cascadeMatrices[i].Transpose();
        buffer->Write(kCascadeRegister, 0, cascades.data(), static_cast<int>(sizeof cascades));
    }
    if (Vurne::IConstantBuffer* pixels = constants->GetPixelBuffer(kFrameBuffer)) {
        const int32_t cascadeCount = dropShadow.activeCascades;
        pixels->Write(kCascadeCountRegister, 0, &cascadeCount, sizeof cascadeCount);
    }
    constants->Commit();
}

void CScene::fitShadowsToView()
{
    // Has to follow the last addCaster of the frame and come before render, which uploads the
    // matrices and then resets both shadows. The results are ignored because a fit without casters
    // leaves the earlier matrices in place.
    selfShadow.fitToView(selfShadow.kind, camera);
    dropShadow.fitToView(dropShadow.kind, camera);
}

void CScene::render(Vurne::ITexture* output)
{
    if (m_drawCommands.empty()) return;
    Vurne::IRenderDevice* device = renderDevice();
    if (!output && device) output = device->GetBackBuffer();
    writeFrameConstants();
    m_outputTarget = output;
    // Cleared before the first pass, since the line pass judges by this frame's draws.
    m_counters.fill(0);
    if (device && m_colorTarget) device->CopyRenderTarget(nullptr, m_colorTarget, 0);
    // Without passes (3D off) the commands go without any of their
    // callbacks being called.
    for (auto& [key, pass] : m_passes) {
        pass->bindTargets(*this);
        pass->render(*this);
        // Keeps one pass's bindings from reaching the next, so a pass has to set up what it needs
        // itself.
        if (device) device->ResetState();
    }
    m_drawCommands.clear();  // keeps the storage for the next frame
    m_outputTarget = nullptr;
    selfShadow.reset();
    dropShadow.reset();
}

}  // namespace Vaskel
