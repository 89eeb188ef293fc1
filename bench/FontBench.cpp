// Fonts: a 32-pixel IPA Gothic system font asked for 2,000 distinct kana and
// kanji and flushed, against FreeType rendering the same characters alone;
// one new message of 100 glyphs; and loading a 3,000-glyph bitmap font with
// four 1024 x 1024 pages.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <fstream>
#include <vector>

#include "Text/BitmapGlyphTable.h"
#include "Text/CBitmapFont.h"
#include "Text/CSystemFont.h"
#include "Vurne/FontFaceProbe.h"
#include "Vurne/IFontLoader.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ImageCodec.h"
#include "Vurne/RenderDeviceFactory.h"

namespace {

const char* const kIpaGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// Kana, then the kanji IPA Gothic has, in code order.
const std::vector<uint16_t>& japaneseCodes()
{
    // The list is built on the first call and kept for the life of the process, so the benchmarks
    // that call this before their timed loops do not time the search. Where the font file cannot
    // be opened the list stays empty.
    static const std::vector<uint16_t> codes = [] {
        std::vector<uint16_t> out;
        FT_Library library;
        FT_Face face;
        FT_Init_FreeType(&library);
        if (FT_New_Face(library, kIpaGothic, 0, &face) == 0) {
            // The upper bound keeps each code below 0xFFFF, so the narrowing cast loses nothing.
            // The size test ends the search at 6,000 codes even when the font has more.
            for (uint32_t code = 0x3041; code < 0x9FA0 && out.size() < 6000; ++code) {
                // The two jumps leave out the codes between the ranges: 0x3041 to 0x3096 gives at
                // most 86 codes, 0x30A1 to 0x30FA at most 90, and the rest come from 0x4E00 on.
                // Code is changed before the lookup below, so the first code of the new range is
                // tested too.
                if (code == 0x3097) code = 0x30A1;
                if (code == 0x30FB) code = 0x4E00;
                // FreeType returns glyph index 0 for a character the font lacks, so such codes are
                // left out.
                if (FT_Get_Char_Index(face, code)) out.push_back(static_cast<uint16_t>(code));
            }
            FT_Done_Face(face);
        }
        FT_Done_FreeType(library);
        return out;
    }();
    return codes;
}

// The baseline for BM_SystemFont2000: the same 2,000 codes at the same size, with no glyph cache
// or texture behind them.
void BM_FreeTypeAlone2000(benchmark::State& state)
{
    const std::vector<uint16_t> codes(japaneseCodes().begin(), japaneseCodes().begin() + 2000);
    FT_Library library;
    FT_Face face;
    FT_Init_FreeType(&library);
    FT_New_Face(library, kIpaGothic, 0, &face);
    // A width of 0 means the same as the height, so this is 32 by 32 pixels, matching the size
    // makeFont asks for.
    FT_Set_Pixel_Sizes(face, 0, 32);
    // Each load renders into the face's single glyph slot and overwrites the last one, so every
    // iteration renders all the characters again.
    for (auto _ : state)
        for (uint16_t code : codes) benchmark::DoNotOptimize(FT_Load_Char(face, code, FT_LOAD_RENDER));
    // The face goes before its library, since closing the library also destroys the faces opened
    // from it.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_FreeTypeAlone2000)->Unit(benchmark::kMillisecond);

// Holds the device and font loader that a system font is built on. Fonts from makeFont keep using
// both, so a benchmark releases its font before the rig goes out of scope.
struct SFontRig {
    Vurne::IRenderDevice* device = Vurne::CreateCpuRenderDevice(64, 64, nullptr, nullptr);
    Vurne::IFontLoader* loader = Vurne::CreateFreeTypeFontLoader(nullptr);
    SFontRig() { loader->CommitFontFiles(); }
    ~SFontRig()
    {
        loader->Release();
        device->Release();
    }
    // The caller owns the returned font and gives it up with release(). The face is asked for by
    // name here, whereas the FreeType baseline opens the file by its path.
    Vaskel::CSystemFont* makeFont() const
    {
        auto* font = new Vaskel::CSystemFont(0, loader, device);
        Vaskel::SSystemFontSettings settings;
        settings.face = "IPAGothic";
        settings.size = 32;
        settings.charset = 128;
        font->create(settings);
        return font;
    }
};

// Asking for every glyph and the frame's flush that draws them all.
void BM_SystemFont2000(benchmark::State& state)
{
    const std::vector<uint16_t> codes(japaneseCodes().begin(), japaneseCodes().begin() + 2000);
    SFontRig rig;
    Vaskel::CSystemFont* font = rig.makeFont();
    for (auto _ : state) {
        for (uint16_t code : codes) benchmark::DoNotOptimize(font->getGlyph(code, 0));
        font->flush();
        // The glyphs are dropped outside the timing. Without this, the second and later iterations
        // would find them in the cache and measure lookups instead of rendering.
        state.PauseTiming();
        font->clearCache();
        state.ResumeTiming();
    }
    font->release();
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_SystemFont2000)->Unit(benchmark::kMillisecond);

// One new message: 100 glyphs the font has not seen, and the flush.
void BM_SystemFontMessage100(benchmark::State& state)
{
    const std::vector<uint16_t>& codes = japaneseCodes();
    SFontRig rig;
    Vaskel::CSystemFont* font = rig.makeFont();
    // The position carries over from one iteration to the next, so each message takes the 100
    // codes after the last one's.
    size_t next = 0;
    for (auto _ : state) {
        // When fewer than 100 codes are left, the cache is emptied untimed and the list starts
        // over, so the glyphs are new to the font again. With 6,000 codes that happens after every
        // 60 messages; a remainder shorter than 100 is not used.
        if (next + 100 > codes.size()) {
            state.PauseTiming();
            font->clearCache();
            next = 0;
            state.ResumeTiming();
        }
        for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(font->getGlyph(codes[next++], 0));
        font->flush();
    }
    font->release();
}
BENCHMARK(BM_SystemFontMessage100)->Unit(benchmark::kMillisecond);

// A 3,000-glyph table over four 1024 x 1024 pages, written once.
void BM_BitmapFontLoad3000(benchmark::State& state)
{
    const auto folder = std::filesystem::temp_directory_path() / "vaskel-font-bench";
    std::filesystem::create_directories(folder);
    std::vector<Vaskel::SBitmapGlyphRecord> records;
    // Cells of 32 by 32 pixels fill a page in rows of 32, 1,024 to a page. Glyph 1100, for
    // example, lands on page 1 in column 12 and row 2, at x 384 and y 64.
    for (int i = 0; i < 3000; ++i)
        records.push_back({static_cast<uint16_t>(0x4E00 + i), 32, 32, static_cast<uint16_t>((i % 32) * 32),
                           static_cast<uint16_t>((i / 32 % 32) * 32), static_cast<uint8_t>(i / 1024)});
    const auto table = Vaskel::WriteBitmapGlyphTable(records);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a font loads it.
    std::ofstream(folder / "bench.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(table.data()), static_cast<std::streamsize>(table.size()));
    std::vector<uint8_t> pixels(1024 * 1024 * 4);
    // Multiplying and keeping bits 24 to 31 gives varied bytes instead of a flat picture: bytes 0,
    // 1 and 2 become 0, 158 and 60.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
    for (int page = 0; page < 4; ++page) {
        std::vector<uint8_t> png;
        // The 4096 is one row in bytes, 1024 pixels of 4 bytes.
        Vurne::EncodePng(pixels.data(), 1024, 1024, 4096, png);
        std::ofstream(folder / ("bench" + std::to_string(page) + ".png"), std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    Vurne::IRenderDevice* device = Vurne::CreateCpuRenderDevice(64, 64, nullptr, nullptr);
    for (auto _ : state) {
        // A new font for each iteration makes every load start from nothing. Its release is inside
        // the loop and so is part of the time.
        auto* font = new Vaskel::CBitmapFont(0, device);
        benchmark::DoNotOptimize(font->load("bench", folder.string()));
        font->release();
    }
    device->Release();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_BitmapFontLoad3000)->Unit(benchmark::kMillisecond);

}  // namespace
