/*
 * Each hook downcasts the interface it is given to the CPU device and forwards its arguments; a
 * null device fails the cast as a foreign one does, and nothing happens.
 */
#include "Vurne/TestRender.h"

#include "Render/CCpuRenderDevice.h"

namespace Vurne {

void SetRenderThreadsForTests(IRenderDevice* device, int threads)
{
    if (auto* own = dynamic_cast<CCpuRenderDevice*>(device)) own->SetThreadCount(threads);
}

void SimulateContentLossForTests(IRenderDevice* device, ITexture* texture)
{
    if (auto* own = dynamic_cast<CCpuRenderDevice*>(device)) own->SimulateContentLoss(texture);
}

void SetPassCallLogForTests(IRenderDevice* device, std::vector<SPassCall>* log)
{
    if (auto* own = dynamic_cast<CCpuRenderDevice*>(device)) own->SetPassCallLog(log);
}

}  // namespace Vurne
