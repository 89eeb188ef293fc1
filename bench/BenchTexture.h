#pragma once
// A dynamic texture of the device filled texel by texel from colourAt(x, y),
// a 0xAABBGGRR word per texel (red in the low byte, which lands in the
// texel's first byte): the benchmarks' pictures.
#include <cstdint>

#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"

namespace Bench {

template <class Fn>
Vurne::ITexture* MakeTexture(Vurne::IRenderDevice& device, int width, int height, Fn colourAt)
{
    Vurne::ITexture* texture = device.CreateDynamicTexture(width, height);
    texture->Lock(6, 0);
    uint8_t* p = texture->GetData();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colourAt(x, y);
            for (int k = 0; k < 4; ++k) p[(y * width + x) * 4 + k] = static_cast<uint8_t>(c >> (8 * k));
        }
    }
    texture->Unlock();
    return texture;
}

}  // namespace Bench
