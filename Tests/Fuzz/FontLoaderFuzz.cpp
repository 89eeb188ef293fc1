// Fuzz target: the font loader over damaged font files. The input patches
// bytes of an installed font, which is added and committed, then faces are
// made in both orientations, glyphs rendered and drawn across the edges of
// a small target. Layout: flags, size, bias, eight UTF-16 codes, then
// patches of five bytes (a 32-bit offset into the file and the new byte).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Vurne/FileSystemFactory.h"
#include "Vurne/FontFaceProbe.h"
#include "Vurne/IFileSystem.h"
#include "Vurne/IFontLoader.h"
#include "Vurne/TestFont.h"

namespace {

const std::vector<uint8_t>& baseFont()
{
    static const std::vector<uint8_t> bytes = [] {
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

void drawAtTheEdges(Vurne::IFontFace* face, uint16_t code, int noAA)
{
    Vurne::SGlyphRecord record;
    face->RenderGlyph(record, code, noAA);
    constexpr int kSide = 16;
    std::vector<uint8_t> target(kSide * kSide * 4, 0);
    const int positions[][2] = {
        {-record.width + 1, -record.height + 1}, {kSide - 1, kSide - 1}, {0, 0}, {-record.width, 0}, {3, -7}};
    for (const auto& at : positions)
        face->DrawGlyph(record, target.data(), at[0], at[1], kSide * 4, kSide, 0x80FF8040);
    face->ReleaseGlyph(record);
    face->ReleaseGlyph(record);  // a repeated release is ignored
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 19) return 0;
    // A file of this process, removed at exit.
    static const struct SScratch {
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("font-loader-fuzz-" + std::to_string(::getpid()) + ".ttf");
        ~SScratch() { std::filesystem::remove(path); }
    } scratch;
    const std::filesystem::path& file = scratch.path;
    std::vector<uint8_t> font = baseFont();
    for (size_t at = 19; at + 5 <= size && !font.empty(); at += 5) {
        const uint32_t offset =
            data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) | (uint32_t(data[at + 3]) << 24);
        font[offset % font.size()] = data[at + 4];
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(font.data()), static_cast<std::streamsize>(font.size()));

    const int flags = data[0];
    const int fontSize = data[1] == 255 ? 1025 : data[1] % 96 + 1;
    Vurne::IFileSystem* fileSystem = Vurne::CreatePlainFileSystem();
    Vurne::IFontLoader* loader = Vurne::CreateFreeTypeFontLoader(fileSystem);
    loader->AddFontFile(file.c_str());
    loader->AddFontFile("no-such-font.ttf");
    loader->CommitFontFiles();
    for (int vertical : {0, 1}) {
        Vurne::IFontFace* face =
            loader->CreateFont("DejaVu Sans", flags & 0x80 ? 128 : 0, fontSize, flags & 4 ? 700 : 400,
                               vertical, (flags >> 1) & 1, data[2]);
        if (!face) continue;
        int width = 0, height = 0;
        face->GetCellSize(width, height);
        if (width <= 0 || height <= 0) __builtin_trap();
        for (int i = 0; i < 8; ++i)
            drawAtTheEdges(face, static_cast<uint16_t>(data[3 + 2 * i] | (data[4 + 2 * i] << 8)), flags & 8);
        if (Vurne::FontFaceLivePictureCount(face) != 0) __builtin_trap();
        face->Release();
    }
    loader->Release();
    fileSystem->Release();
    return 0;
}
