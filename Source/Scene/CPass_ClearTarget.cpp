/*
 * Collects depth buffers and colour targets, taking a reference on each, and replays the lists as
 * device clears at each render until the destructor gives the references back.
 */
#include "Scene/CPass_ClearTarget.h"

#include "Vurne/IDepthBuffer.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"

namespace Vaskel {

CPass_ClearTarget::~CPass_ClearTarget()
{
    for (auto& [target, colour] : colorClears) target->Release();
    for (Vurne::IDepthBuffer* depth : depthClears) depth->Release();
}

void CPass_ClearTarget::addColorClear(Vurne::ITexture* target, const Vurne::ColorF& colour)
{
    if (!target) return;
    target->AddRef();
    // Duplicates are kept: a target added twice holds two references and is cleared twice, the
    // later colour last.
    colorClears.emplace_back(target, colour);
}

void CPass_ClearTarget::addDepthClear(Vurne::IDepthBuffer* depth)
{
    if (!depth) return;
    depth->AddRef();
    depthClears.push_back(depth);
}

void CPass_ClearTarget::render(CScene&)
{
    Vurne::IRenderDevice* device = CScene::renderDevice();
    if (!device) return;
    for (Vurne::IDepthBuffer* depth : depthClears) device->ClearDepth(depth);
    for (const auto& [target, colour] : colorClears) device->ClearRenderTarget(target, colour);
}

}  // namespace Vaskel
