// Fuzz target: a bitmap font's glyph table with its pages. The first byte
// says which of pages 0..7 exist; the rest is the table file. Every load
// must end in 0 or -1 with a usable font, and every glyph answer must name
// one of the font's pages or none.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "../Text/FontFakes.h"
#include "Text/CBitmapFont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    // A folder of this process, removed at exit.
    static const struct SScratch {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("bitmap-font-fuzz-" + std::to_string(::getpid()));
        SScratch() { std::filesystem::create_directories(path); }
        ~SScratch()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } scratch;
    const std::filesystem::path& folder = scratch.path;
    std::ofstream(folder / "f.bin", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));

    auto* device = new FontFakes::CFakeDevice();
    for (int page = 0; page < 8; ++page)
        if (data[0] & (1 << page))
            device->existingPages.insert(folder.string() + "/f" + std::to_string(page) + ".png");
    auto* font = new Vaskel::CBitmapFont(1, device);
    const int result = font->load("f", folder.string());
    if (result != 0 && result != -1) __builtin_trap();
    for (size_t at = 1; at + 1 < size; at += 9) {
        const uint16_t code = static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
        for (int variant : {0, 1}) {
            const Vaskel::SGlyphInfo info = font->getGlyph(code, variant);
            bool known = info.texture == nullptr;
            for (int page = 0; page < font->pageCount(); ++page)
                known = known || info.texture == font->page(page);
            if (!known) __builtin_trap();
        }
    }
    font->release();
    device->Release();
    return 0;
}
