#pragma once
// Helpers of the core tests: a small recognisable frame drawn through a
// render device, and a PNG read back into RGBA bytes.
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"

namespace CoreTestFrames {

// A coloured background, a patch that moves with the frame number and text.
inline void drawFrame(Vurne::IRenderDevice& device, int frame)
{
    ASSERT_GE(device.BeginScene(), 0);
    const uint32_t background = 0xFF000000u | static_cast<uint32_t>(frame * 40 % 256) << 8 | 0x30u;
    device.Clear(1, &background);
    Vurne::ITexture* patch = device.CreateRenderTexture(40, 30, 2, 0, 0, 0);
    ASSERT_NE(patch, nullptr);
    const uint32_t patchColour = 0xFF00C0FFu;
    device.ClearTexture(patch, &patchColour);
    const int32_t source[4] = {0, 0, 40, 30};
    const int32_t target[4] = {10 + frame * 5, 20, 40, 30};
    device.CopyTextureRect(patch, source, device.GetBackBuffer(), target);
    patch->Release();
    const int position[2] = {5, 60};
    const uint8_t white[4] = {255, 255, 255, 255};
    device.DrawText(position, white, "appFont", "Vurne 123");
    device.Present();
}

struct SImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

inline bool readPng(const std::string& path, SImage& image)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGBA;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    const bool ok = png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

}  // namespace CoreTestFrames
