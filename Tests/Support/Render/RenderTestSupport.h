#pragma once
// Helpers of the renderer tests: a headless device, quads given in target
// pixels, texture fixtures and exact golden-image comparison.
//
// Goldens live in Tests/Data/render/<name>.png and are compared exactly.
// Regenerate them (then review the images) with
//   VASKEL_UPDATE_GOLDEN=1 build/sanitize/Tests/vurne_tests --gtest_filter='*Render*'
#include <cstdint>
#include <string>
#include <vector>

#include "Vurne/IRenderDevice.h"
#include "Vurne/ISpriteObject.h"
#include "Vurne/ITexture.h"
#include "Vurne/ImageCodec.h"
#include "Vurne/RenderDeviceFactory.h"

namespace RenderTest {

// The four corners of a pixel rectangle in clip space (w = 1), in the order
// top-left, top-right, bottom-left, bottom-right.
void PixelQuad(int targetWidth, int targetHeight, float x, float y, float w, float h, Vurne::Vector4D out[4]);

// Whole-texture UVs in corner order.
void FullUVs(Vurne::Vector2D out[4]);

// A texture filled from a function of (x, y) giving 0xAABBGGRR words.
template <class Fn>
Vurne::ITexture* MakeTexture(Vurne::IRenderDevice& device, int width, int height, Fn colourAt)
{
    Vurne::ITexture* texture = device.CreateDynamicTexture(width, height);
    texture->Lock(6, 0);
    uint8_t* p = texture->GetData();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colourAt(x, y);
            uint8_t* texel = p + (y * width + x) * 4;
            texel[0] = static_cast<uint8_t>(c);
            texel[1] = static_cast<uint8_t>(c >> 8);
            texel[2] = static_cast<uint8_t>(c >> 16);
            texel[3] = static_cast<uint8_t>(c >> 24);
        }
    }
    texture->Unlock();
    return texture;
}

// A colourful 16 x 16 test picture: gradients, a checker and an alpha ramp.
Vurne::ITexture* MakePattern(Vurne::IRenderDevice& device);

// Pixels of a texture (RGBA rows); empty when it cannot be locked.
std::vector<uint8_t> PixelsOf(Vurne::ITexture* texture);
// The same pixels as 0xAABBGGRR words, row by row.
std::vector<uint32_t> PixelWordsOf(Vurne::ITexture* texture);
uint32_t PixelAt(Vurne::ITexture* texture, int x, int y);

// Compares a texture with Tests/Data/render/<name>.png, exactly.
void ExpectGolden(const std::string& name, Vurne::ITexture* texture);

}  // namespace RenderTest
