#pragma once
// The seam between the core (window, presentation, settings) and the CPU
// renderer: the core creates the device with the screen size and is told of
// every presented frame, which it uploads to the window or keeps in memory.
#include <cstdint>
#include <functional>
#include <string>

namespace Vurne {

class IFileSystem;
class IRenderDevice;

// One presented frame: RGBA8 rows, red in the first byte, straight alpha.
struct SFrameView {
    const uint8_t* rgba = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;  // bytes per row
};

using PresentCallback = std::function<void(const SFrameView& frame)>;

// A device whose back buffer is width x height for the whole run; textures
// named in LoadTexture are read through fileSystem (may be null: plain files).
// onPresent runs inside every IRenderDevice::Present, on the main thread.
IRenderDevice* CreateCpuRenderDevice(int width, int height, IFileSystem* fileSystem,
                                     PresentCallback onPresent);

// Writes a frame as a PNG file (VURNE_SCREENSHOT, tests), in the place of
// the file at path only once it is whole and on the disk
// (Platform/CFileReplacement.h): "", or the reason it was not written, the
// old file then kept.
std::string WritePngFile(const char* path, const SFrameView& frame);

}  // namespace Vurne
