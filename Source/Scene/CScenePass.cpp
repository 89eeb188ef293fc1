/*
 * Owns a pass's target and depth references and puts them on the device, resolving null targets at
 * bind time so that a pass follows whichever output the current render uses.
 */
#include "Scene/CScenePass.h"

#include <algorithm>
#include <array>

#include "Vurne/IDepthBuffer.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"

namespace Vaskel {

CScene::CPass::~CPass()
{
    for (Vurne::ITexture* target : targets)
        if (target) target->Release();
    if (depthBuffer) depthBuffer->Release();
}

void CScene::CPass::addTarget(Vurne::ITexture* target)
{
    if (target) target->AddRef();
    // Nulls are stored too, so later targets keep their slots.
    targets.push_back(target);
}

void CScene::CPass::setDepth(Vurne::IDepthBuffer* depth)
{
    // Added before the old reference is released, so setting the buffer already held cannot free
    // it.
    if (depth) depth->AddRef();
    if (depthBuffer) depthBuffer->Release();
    depthBuffer = depth;
}

void CScene::CPass::bindTargets(CScene& scene)
{
    Vurne::IRenderDevice* device = CScene::renderDevice();
    if (!device) return;
    device->SetDepthBuffer(depthBuffer);
    bindTargetList(scene);
}

void CScene::CPass::bindTargetList(CScene& scene)
{
    Vurne::IRenderDevice* device = CScene::renderDevice();
    if (!device) return;
    std::array<Vurne::ITexture*, 8> bound{};
    // Targets past the eighth are not bound.
    const size_t count = std::min(targets.size(), bound.size());
    for (size_t i = 0; i < count; ++i) bound[i] = targets[i] ? targets[i] : scene.getOutputTarget();
    device->SetRenderTargets(bound.data(), static_cast<int>(count));
}

}  // namespace Vaskel
