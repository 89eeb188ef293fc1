#pragma once
// Hooks that tests and benchmarks set on the CPU render device
// (vurne_test_hooks: tests, fuzz targets and benchmarks only). A device that
// the middleware did not make is left alone.
#include <vector>

namespace Vurne {

class IRenderDevice;
class ITexture;
struct SPassCall;  // Render/SPassCall.h, beside the renderer (vurne_private_headers)

// The number of renderer threads: 0 = VURNE_RENDER_THREADS, else one per
// core. Drawing is the same to the bit at any count.
void SetRenderThreadsForTests(IRenderDevice* device, int threads);

// The texture's next PollState answers 1 once, as after a lost device.
void SimulateContentLossForTests(IRenderDevice* device, ITexture* texture);

// While a log is set, every call the 3D passes make on the device
// (bindings, clears, copies of the render target, pass textures, depth
// buffers, effects) is appended to it; null stops the logging.
void SetPassCallLogForTests(IRenderDevice* device, std::vector<SPassCall>* log);

}  // namespace Vurne
