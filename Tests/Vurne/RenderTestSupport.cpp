/*
 * Builds the geometry and textures that the render tests draw, and reads the results back for
 * checking. Quads and texture coordinates share one corner order, so the outputs of PixelQuad and
 * FullUVs can go to a sprite together. Reading back goes through PixelsOf, which locks the texture
 * and copies its bytes; PixelAt and ExpectGolden both build on it. ExpectGolden compares with a
 * stored PNG byte for byte, or rewrites that PNG when an environment variable asks for it.
 */
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "TestPaths.h"

namespace RenderTest {

void PixelQuad(int targetWidth, int targetHeight, float x, float y, float w, float h, Vurne::Vector4D out[4])
{
    const float xs[2] = {x, x + w};
    const float ys[2] = {y, y + h};
    // Bit 0 of i picks left or right and bit 1 top or bottom: top left, top right, bottom left,
    // bottom right. Clip space has y pointing up, so y = 0 becomes 1 and the bottom edge -1; on a
    // 24-wide target x = 12 becomes 0.
    for (int i = 0; i < 4; ++i) {
        const float px = xs[i & 1];
        const float py = ys[i >> 1];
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
        const uint32_t r = static_cast<uint32_t>(x * 17);
        const uint32_t g = static_cast<uint32_t>(y * 17);
        const uint32_t b = ((x / 4 + y / 4) % 2) ? 255u : 40u;
        // Rows 0 to 11 are opaque; below them alpha falls by 50 a row: 205, 155, 105, 55.
        const uint32_t a = y < 12 ? 255u : static_cast<uint32_t>(255 - (y - 11) * 50);
        return r | (g << 8) | (b << 16) | (a << 24);
    });
}

std::vector<uint8_t> PixelsOf(Vurne::ITexture* texture)
{
    std::vector<uint8_t> out;
    // A texture that cannot be locked gives an empty vector, which callers can tell from real
    // pixels by its size.
    if (texture->Lock(6, 0) < 0) return out;
    const int32_t* size = texture->GetSize();
    out.assign(texture->GetData(), texture->GetData() + static_cast<size_t>(size[0]) * size[1] * 4);
    texture->Unlock();
    return out;
}

// Copies the whole texture to return one pixel, with red in the lowest byte. x and y must lie
// inside a texture that can be locked.
uint32_t PixelAt(Vurne::ITexture* texture, int x, int y)
{
    const std::vector<uint8_t> pixels = PixelsOf(texture);
    const size_t i = (static_cast<size_t>(y) * texture->GetSize()[0] + x) * 4;
    return pixels[i] | (pixels[i + 1] << 8) | (pixels[i + 2] << 16) |
           (static_cast<uint32_t>(pixels[i + 3]) << 24);
}

void ExpectGolden(const std::string& name, Vurne::ITexture* texture)
{
    const std::vector<uint8_t> actual = PixelsOf(texture);
    const int width = texture->GetSize()[0];
    const int height = texture->GetSize()[1];
    const Vurne::SFrameView frame{actual.data(), width, height, width * 4};
    const std::filesystem::path golden = TestPaths::dataDir() / "render" / (name + ".png");
    const char* update = std::getenv("VASKEL_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        ASSERT_TRUE(Vurne::WritePngFile(golden.string().c_str(), frame)) << golden;
        return;
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in.good()) << "missing golden " << golden << " (regenerate with VASKEL_UPDATE_GOLDEN=1)";
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Vurne::SImage expected;
    std::string error;
    ASSERT_TRUE(Vurne::DecodeImage(bytes.data(), bytes.size(), expected, error)) << error;
    ASSERT_EQ(expected.width, width) << name;
    ASSERT_EQ(expected.height, height) << name;
    // The comparison has no tolerance. At the first differing byte the actual picture and a
    // difference picture are written, and FAIL then leaves the function, so this block runs at
    // most once.
    for (size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected.rgba[i]) {
            const std::filesystem::path failures = TestPaths::binaryDir() / "render-failures";
            std::filesystem::create_directories(failures);
            Vurne::WritePngFile((failures / (name + ".actual.png")).string().c_str(), frame);
            std::vector<uint8_t> diff(actual.size());
            for (size_t j = 0; j < actual.size(); j += 4) {
                // One differing channel is enough to paint the whole pixel red; equal pixels
                // become opaque black.
                const bool same = std::equal(&actual[j], &actual[j] + 4, &expected.rgba[j]);
                diff[j] = same ? 0 : 255;
                diff[j + 1] = 0;
                diff[j + 2] = 0;
                diff[j + 3] = 255;
            }
            const Vurne::SFrameView diffFrame{diff.data(), width, height, width * 4};
            Vurne::WritePngFile((failures / (name + ".diff.png")).string().c_str(), diffFrame);
            // i counts bytes. With a width of 8, byte 37 is pixel 9, reported as (1, 1), channel
            // 1.
            const size_t pixel = i / 4;
            FAIL() << name << ": first difference at pixel (" << pixel % width << ", " << pixel / width
                   << ") channel " << i % 4 << ": got " << int(actual[i]) << ", expected "
                   << int(expected.rgba[i]) << "; see " << failures;
        }
    }
}

}  // namespace RenderTest
