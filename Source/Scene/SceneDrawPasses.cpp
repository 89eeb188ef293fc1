/*
 * Draws a scene's queued commands, pass by pass. A filter in SceneFilters decides from the
 * command, for models from the words of its subset block, whether a pass takes it; executeAccepted
 * walks the queue with that filter and hands what it accepts to CScene::executeCommand. The
 * filters test different words, so one command can be drawn by several passes. The drop-shadow map
 * pass walks the queue once per cascade and binds its own targets before each walk.
 */
#include "Scene/SceneDrawPasses.h"

#include <cstdint>

#include "Scene/SDrawCommand.h"
#include "Scene/SSubsetRenderState.h"
#include "Vurne/IConstantBufferSet.h"
#include "Vurne/IRenderDevice.h"

namespace Vaskel {

namespace {

enum class EVariant { P, G, S, F };

constexpr int kCascadeIndexBuffer = 1;
constexpr int kCascadeIndexRegister = 20;

// The subset block of a model command; null for other commands and for a
// model command that has none.
const SSubsetRenderState* modelBlock(const SDrawCommand& command)
{
    return command.model ? command.subset : nullptr;
}

// The variant becomes two flags for executeCommand: P sets neither, G only counts, S only binds
// the scene's constants, F does both.
template <class Accepts>
void executeAccepted(CScene& scene, Accepts accepts, EVariant variant)
{
    const bool sceneConstants = variant == EVariant::S || variant == EVariant::F;
    const bool counts = variant == EVariant::G || variant == EVariant::F;
    for (SDrawCommand& command : scene.drawCommands())
        if (accepts(command)) scene.executeCommand(command, sceneConstants, counts);
}

}  // namespace

namespace SceneFilters {

// A block with its initial values is refused twice over: hidden starts at 1 and drawToGBuffer at
// 0.
bool gBuffer(const SDrawCommand& command)
{
    const SSubsetRenderState* block = modelBlock(command);
    return block && !block->hidden && block->drawToGBuffer;
}

// The hidden word is not tested here, so a subset culled from the visible passes can still cast
// into the map; hiddenFromSelfShadowMap culls it separately.
bool selfShadowMap(const SDrawCommand& command)
{
    const SSubsetRenderState* block = modelBlock(command);
    return block && !block->hiddenFromSelfShadowMap && block->castSelfShadow;
}

bool dropShadowMap(const SDrawCommand& command)
{
    const SSubsetRenderState* block = modelBlock(command);
    return block && !block->hiddenFromDropShadowMap && block->castDropShadow;
}

bool selfShadow(const SDrawCommand& command)
{
    const SSubsetRenderState* block = modelBlock(command);
    return block && !block->hidden && block->receiveSelfShadow;
}

bool dropShadow(const SDrawCommand& command)
{
    const SSubsetRenderState* block = modelBlock(command);
    return block && !block->hidden && block->receiveDropShadow;
}

// Splits the drawForward subsets with alphaModel by blendMode, so no command is drawn by both:
// blendMode 0 is taken here, 2 is taken there.
bool forward(const SDrawCommand& command)
{
    const SSubsetRenderState* block = modelBlock(command);
    return block && !block->hidden && block->drawForward && block->blendMode == 0;
}

bool alphaModel(const SDrawCommand& command)
{
    const SSubsetRenderState* block = modelBlock(command);
    return block && !block->hidden && block->drawForward && block->blendMode != 0;
}

// Does not look at the model or its block, so the hidden word has no effect on these commands.
bool sprite3D(const SDrawCommand& command)
{
    return command.sprite3D || command.reserved1 || command.reserved2;
}

bool particle(const SDrawCommand& command)
{
    return command.particle != nullptr;
}

}  // namespace SceneFilters

void CPass_GBuffer::render(CScene& scene)
{
    executeAccepted(scene, SceneFilters::gBuffer, EVariant::G);
}

void CPass_SelfShadowMap::render(CScene& scene)
{
    executeAccepted(scene, SceneFilters::selfShadowMap, EVariant::S);
}

void CPass_DropShadowMap::render(CScene& scene)
{
    Vurne::IRenderDevice* device = CScene::renderDevice();
    if (!device) return;
    const unsigned cascades = static_cast<unsigned>(scene.dropShadow.activeCascades);
    // kMaxCascades caps the loop, so an activeCascades above it cannot reach depth or target slots
    // beyond the cascades' own.
    for (unsigned i = 0; i < cascades && i < CParallelLightShadow::kMaxCascades; ++i) {
        const int cascade = static_cast<int>(i);
        device->SetDepthBuffer(scene.getDepthBuffer(CScene::kFirstCascadeDepth + cascade));
        Vurne::ITexture* target = scene.getRenderTarget(CScene::kFirstCascadeTarget + cascade);
        device->SetRenderTargets(&target, 1);
        // The index must be written and committed before this cascade's commands run, because
        // variant S binds the scene's constants to each of them. Without constants the cascade is
        // still drawn, with no index set.
        if (scene.constants) {
            if (Vurne::IConstantBuffer* buffer = scene.constants->GetBuffer(kCascadeIndexBuffer)) {
                const int32_t index = cascade;
                buffer->Write(kCascadeIndexRegister, 0, &index, sizeof index);
            }
            scene.constants->Commit();
        }
        executeAccepted(scene, SceneFilters::dropShadowMap, EVariant::S);
    }
}

void CPass_SelfShadow::render(CScene& scene)
{
    executeAccepted(scene, SceneFilters::selfShadow, EVariant::S);
}

void CPass_DropShadow::render(CScene& scene)
{
    executeAccepted(scene, SceneFilters::dropShadow, EVariant::S);
}

void CPass_ForwardRendering::render(CScene& scene)
{
    executeAccepted(scene, SceneFilters::forward, EVariant::F);
}

void CPass_AlphaModel::render(CScene& scene)
{
    executeAccepted(scene, SceneFilters::alphaModel, EVariant::F);
}

void CPass_Sprite3D::render(CScene& scene)
{
    executeAccepted(scene, SceneFilters::sprite3D, EVariant::P);
}

void CPass_Particle::render(CScene& scene)
{
    executeAccepted(scene, SceneFilters::particle, EVariant::P);
}

}  // namespace Vaskel
