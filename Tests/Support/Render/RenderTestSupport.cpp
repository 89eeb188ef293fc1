/*
 * Places quads by pixel, builds a fixed picture and reads textures back for exact checks. Reading
 * goes through PixelsOf, which locks the texture, copies its bytes and unlocks it; the word and
 * single-pixel readers build on that copy, so each call copies the whole texture.
 */
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include "Golden.h"
#include "TestPaths.h"

namespace RenderTest {

void PixelQuad(int targetWidth, int targetHeight, float x, float y, float w, float h, Vurne::Vector4D out[4])
{
    const float xs[2] = {x, x + w};
    const float ys[2] = {y, y + h};
    for (int i = 0; i < 4; ++i) {
        // Bit 0 of i picks the side in x, bit 1 the side in y: i = 2 gives x and y + h, the
        // bottom-left corner.
        const float px = xs[i & 1];
        const float py = ys[i >> 1];
        // Clip space has y pointing up, so y is flipped: on a 200 x 100 target, pixel (50, 0)
        // becomes (-0.5, 1).
        out[i] = Vurne::Vector4D(px / targetWidth * 2.0f - 1.0f, 1.0f - py / targetHeight * 2.0f, 0.0f, 1.0f);
    }
}

void FullUVs(Vurne::Vector2D out[4])
{
    out[0] = {0, 0};
    out[1] = {1, 0};
    out[2] = {0, 1};
    out[3] = {1, 1};
}

Vurne::ITexture* MakePattern(Vurne::IRenderDevice& device)
{
    return MakeTexture(device, 16, 16, [](int x, int y) {
        // 17 spreads 0..15 over the full 0..255.
        const uint32_t r = static_cast<uint32_t>(x * 17);
        const uint32_t g = static_cast<uint32_t>(y * 17);
        const uint32_t b = ((x / 4 + y / 4) % 2) ? 255u : 40u;
        // Rows 0 to 11 are opaque; rows 12 to 15 get 205, 155, 105 and 55.
        const uint32_t a = y < 12 ? 255u : static_cast<uint32_t>(255 - (y - 11) * 50);
        return r | (g << 8) | (b << 16) | (a << 24);
    });
}

std::vector<uint8_t> PixelsOf(Vurne::ITexture* texture)
{
    std::vector<uint8_t> out;
    if (texture->Lock(6, 0) < 0) return out;
    const int32_t* size = texture->GetSize();
    out.assign(texture->GetData(), texture->GetData() + static_cast<size_t>(size[0]) * size[1] * 4);
    texture->Unlock();
    return out;
}

std::vector<uint32_t> PixelWordsOf(Vurne::ITexture* texture)
{
    const std::vector<uint8_t> bytes = PixelsOf(texture);
    std::vector<uint32_t> words(bytes.size() / 4);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = bytes[i * 4] | (bytes[i * 4 + 1] << 8) | (bytes[i * 4 + 2] << 16) |
                   (static_cast<uint32_t>(bytes[i * 4 + 3]) << 24);
    return words;
}

uint32_t PixelAt(Vurne::ITexture* texture, int x, int y)
{
    return PixelWordsOf(texture)[static_cast<size_t>(y) * texture->GetSize()[0] + x];
}

void ExpectGolden(const std::string& name, Vurne::ITexture* texture)
{
    EXPECT_TRUE(Golden::matchesTexture(texture, TestPaths::dataDir() / "render" / (name + ".png")));
}

}  // namespace RenderTest
