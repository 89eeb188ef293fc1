#include "Scene/CScene.h"

#include <algorithm>

#include "App/AppGlobals.h"
#include "App/CApp.h"
#include "Scene/SSubsetRenderState.h"
#include "Vurne/ICamera.h"
#include "Vurne/IConstantBufferSet.h"
#include "Vurne/IDeviceState.h"
#include "Vurne/IRenderDevice.h"

namespace Vaskel {

namespace {

using Vurne::Matrix4x4;

constexpr int kFrameBuffer = 1;          // the scene's buffer in both banks
constexpr int kFrameBufferBytes = 1024;  // vertex bank: the shadow matrices
constexpr int kSelfShadowRegister = 0;
constexpr int kCascadeRegister = 4;
constexpr int kCascadeCountRegister = 5;  // pixel bank
constexpr int kSelfShadowMapSize = 512;
constexpr int kDropShadowMapSize = 1024;
constexpr unsigned kDropShadowCascades = 4;

Vurne::IRenderDevice* device()
{
    const CApp* app = CApp::instance;
    return app ? app->renderDevice : nullptr;
}

}  // namespace

CScene::CScene()
{
    if (Vurne::IRenderDevice* renderDevice = device()) camera = renderDevice->CreateCamera();
    selfShadow.reset();
    dropShadow.reset();
}

CScene::~CScene()
{
    releaseResources();
    if (camera) camera->Release();
    camera = nullptr;
}

void CScene::setViewport(int x, int y, int width, int height)
{
    m_viewport = {x, y, width, height};
    if (!camera) return;
    camera->LookAt({0.0f, 0.0f, -512.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    // A zero height would give an infinite aspect: keep the camera's own.
    const float aspect =
        height != 0 ? static_cast<float>(width) / static_cast<float>(height) : camera->GetAspect();
    camera->SetPerspective(0.7853982f, aspect, 10.0f, 10000000.0f);
}

void CScene::initialize()
{
    if (!appGlobals().enable3D) return;
    Vurne::IRenderDevice* renderDevice = device();
    if (!renderDevice) return;
    selfShadow.setMapSize(kSelfShadowMapSize, kSelfShadowMapSize, 0);
    dropShadow.setMapSize(kDropShadowMapSize, kDropShadowMapSize, kDropShadowCascades);
    if (constants) constants->Release();
    constants = renderDevice->CreateConstantBufferSet();
    if (constants) constants->CreateBuffer(kFrameBuffer, kFrameBufferBytes);
    initialized = 1;
}

void CScene::releaseResources()
{
    if (constants) constants->Release();
    constants = nullptr;
    initialized = 0;
}

void CScene::appendCommand(SDrawCommand& command, Vurne::IDeviceState* state,
                           Vurne::IConstantBufferSet* constantSet, const SetConstantsCallback& setConstants,
                           const SetupStateCallback& setupState, const DrawCallback& draw,
                           SSubsetRenderState* subset)
{
    command.setConstants = setConstants;
    command.setupState = setupState;
    command.draw = draw;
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
    if (command.setupState) command.setupState(*this, command.state);
    if (command.setConstants) command.setConstants(*this, command.constants);
    if (!command.state || command.state->Begin() < 0) return;
    if (bindSceneConstants) command.state->SetSceneConstants(constants);
    command.state->Apply();
    if (command.draw) command.draw(*this);
    command.state->End();
    if (countsSubset && command.subset) ++m_counters[command.subset->lightingIndex()];
}

void CScene::writeFrameConstants()
{
    // Without the set (3D off) there is nowhere to write: the commands are
    // still discarded below.
    if (!constants) return;
    if (Vurne::IConstantBuffer* buffer = constants->GetBuffer(kFrameBuffer)) {
        const Matrix4x4 selfShadowMatrix = (selfShadow.lightView * selfShadow.lightProjection).Transpose();
        buffer->Write(kSelfShadowRegister, 0, selfShadowMatrix.m, sizeof selfShadowMatrix.m);
        std::array<Matrix4x4, CParallelLightShadow::kMaxCascades> cascades{};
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

void CScene::render(Vurne::ITexture* output)
{
    if (m_drawCommands.empty()) return;
    Vurne::IRenderDevice* renderDevice = device();
    if (!output && renderDevice) output = renderDevice->GetBackBuffer();
    writeFrameConstants();
    m_outputTarget = output;
    m_counters.fill(0);
    // The passes exist only with 3D rendering on; none runs here, so the
    // commands go without any of their callbacks being called.
    m_drawCommands.clear();  // keeps the storage for the next frame
    m_outputTarget = nullptr;
    selfShadow.reset();
    dropShadow.reset();
}

}  // namespace Vaskel
