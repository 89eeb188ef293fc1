// The text typesetter: a 1024 x 256 title of 20 characters at 64 pixels
// with ruby and a radius-3 outline, made the way SQApp.loadTextTexture
// makes it; its glyph work against FreeType rendering the same characters
// alone; and the outline filter in one band against four concurrent bands.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <future>
#include <string>
#include <vector>

#include "../Vurne/Source/Font/FontFaceProbe.h"
#include "../Vurne/Source/Render/RenderDeviceFactory.h"
#include "App/TextConversion.h"
#include "Script/STextTextureParameters.h"
#include "Text/CTextTyping.h"
#include "Text/LineBreakTables.h"
#include "Text/TextTextureTyping.h"
#include "Vurne/IFontLoader.h"
#include "Vurne/IRenderDevice.h"

namespace {

const char* const kIpaGothicFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
const char* const kTitle = "#{ヴァスケル}Vaskel# サンプルゲームのタイトル画面";
const char16_t* const kBaseText = u"Vaskel サンプルゲームのタイトル画面";
const char16_t* const kRubyText = u"ヴァスケル";

struct STypesetRig {
    Vurne::IRenderDevice* device = Vurne::CreateCpuRenderDevice(64, 64, nullptr, nullptr);
    Vurne::IFontLoader* loader = Vurne::CreateFreeTypeFontLoader(nullptr);
    STypesetRig()
    {
        loader->CommitFontFiles();
        if (Vaskel::ngCodeHeadOfLine.empty()) Vaskel::initLineBreakTables();
    }
    ~STypesetRig()
    {
        loader->Release();
        device->Release();
    }
};

Vaskel::Squirrel::STextTextureParameters titleSettings()
{
    Vaskel::Squirrel::STextTextureParameters settings;
    settings.text = kTitle;
    settings.textSize = 64;
    settings.rubySize = 20;
    settings.width = 1024;
    settings.height = 256;
    settings.rowSpace = 24;
    settings.shadowType = 15;
    settings.shadowOffset = 3;
    settings.shadowColour = 0x996633;
    return settings;
}

// The whole call: faces, layout, texture, outline and text.
void BM_TypesetTitle(benchmark::State& state)
{
    STypesetRig rig;
    const Vaskel::Squirrel::STextTextureParameters settings = titleSettings();
    for (auto _ : state) {
        Vaskel::CTextTyping typing(rig.loader, rig.device);
        Vaskel::Squirrel::configureTyping(typing, settings);
        typing.resetPen();
        typing.layout(settings.textSize, settings.rubySize, settings.weight, 0, "IPAGothic", settings.text);
        Vurne::ITexture* texture = typing.renderToTexture();
        benchmark::DoNotOptimize(texture);
        if (texture) texture->Release();
    }
}
BENCHMARK(BM_TypesetTitle)->Unit(benchmark::kMillisecond)->UseRealTime();

// The glyph work of the title: the four faces made and every character
// rendered. After the first round the loader hands back the faces the
// previous round released, as it does for every title after the first.
void BM_TypesetTitleGlyphs(benchmark::State& state)
{
    STypesetRig rig;
    for (auto _ : state) {
        Vurne::IFontFace* faces[4];
        for (int i = 0; i < 4; ++i)
            faces[i] = rig.loader->CreateFont("IPAGothic", 10, i < 2 ? 64 : 20, 400, 0, i % 2, 0);
        Vurne::SGlyphRecord record;
        for (const char16_t* c = kBaseText; *c; ++c) {
            faces[0]->RenderGlyph(record, static_cast<uint16_t>(*c), 0);
            faces[0]->ReleaseGlyph(record);
        }
        for (const char16_t* c = kRubyText; *c; ++c) {
            faces[2]->RenderGlyph(record, static_cast<uint16_t>(*c), 0);
            faces[2]->ReleaseGlyph(record);
        }
        for (Vurne::IFontFace* face : faces) face->Release();
    }
}
BENCHMARK(BM_TypesetTitleGlyphs)->Unit(benchmark::kMillisecond);

// FreeType alone: the face opened at both sizes and the same characters rendered.
void BM_FreeTypeTitleGlyphs(benchmark::State& state)
{
    FT_Library library;
    FT_Init_FreeType(&library);
    for (auto _ : state) {
        FT_Face face;
        if (FT_New_Face(library, kIpaGothicFile, 0, &face) != 0) {
            state.SkipWithError("IPA Gothic is not installed");
            break;
        }
        FT_Set_Pixel_Sizes(face, 0, 64);
        for (const char16_t* c = kBaseText; *c; ++c)
            benchmark::DoNotOptimize(FT_Load_Char(face, *c, FT_LOAD_RENDER));
        FT_Set_Pixel_Sizes(face, 0, 20);
        for (const char16_t* c = kRubyText; *c; ++c)
            benchmark::DoNotOptimize(FT_Load_Char(face, *c, FT_LOAD_RENDER));
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeTitleGlyphs)->Unit(benchmark::kMillisecond);

// FreeType rendering the same characters from a face opened once: the
// anchor for titles made after the first, whose faces the loader reuses.
void BM_FreeTypeTitleGlyphsOpenFace(benchmark::State& state)
{
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face;
    if (FT_New_Face(library, kIpaGothicFile, 0, &face) != 0) {
        state.SkipWithError("IPA Gothic is not installed");
        FT_Done_FreeType(library);
        return;
    }
    for (auto _ : state) {
        FT_Set_Pixel_Sizes(face, 0, 64);
        for (const char16_t* c = kBaseText; *c; ++c)
            benchmark::DoNotOptimize(FT_Load_Char(face, *c, FT_LOAD_RENDER));
        FT_Set_Pixel_Sizes(face, 0, 20);
        for (const char16_t* c = kRubyText; *c; ++c)
            benchmark::DoNotOptimize(FT_Load_Char(face, *c, FT_LOAD_RENDER));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeTitleGlyphsOpenFace)->Unit(benchmark::kMillisecond);

// The outline filter over a 1024 x 256 texture of scattered ink, in
// state.range(0) bands run side by side (1: the whole texture in one).
void BM_OutlineBands(benchmark::State& state)
{
    constexpr int width = 1024, height = 256, pitch = width * 4;
    std::vector<uint8_t> source(static_cast<size_t>(pitch) * height, 0);
    for (size_t i = 3; i < source.size(); i += 4 * 7) source[i] = 255;
    std::vector<uint8_t> destination = source;
    const int bands = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<std::future<void>> running;
        for (int b = 0; b < bands; ++b) {
            const Vaskel::CTextTyping::SOutlineBand band{3,
                                                         255,
                                                         b * height / bands,
                                                         (b + 1) * height / bands,
                                                         destination.data(),
                                                         pitch,
                                                         source.data(),
                                                         width,
                                                         height};
            running.push_back(
                std::async(std::launch::async, [band] { Vaskel::CTextTyping::outlineBand(band); }));
        }
        for (std::future<void>& band : running) band.get();
        benchmark::DoNotOptimize(destination.data());
    }
}
BENCHMARK(BM_OutlineBands)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
