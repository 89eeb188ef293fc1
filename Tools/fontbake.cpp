// fontbake FONT SIZE CHARS OUTDIR NAME
//
// Bakes the characters of CHARS (UTF-8) in the font family FONT at SIZE
// pixels into a bitmap font: OUTDIR/NAME.bin, the glyph table, and its
// pages OUTDIR/NAME0.png, NAME1.png, ... (white glyphs on transparent
// texels, laid out on 1024 x 1024 and cut to the part the glyphs use, since
// a game decodes each page whole when it loads the font). The family is found among the installed fonts as
// the game finds it; a family that is not installed is refused rather than baked in a stand-in face. Each
// glyph's picture spans its advance and the face's full cell height, since a bitmap font has no blanks of its
// own. Refuses an empty CHARS, glyphs over 255 pixels and more than 256 pages.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "COutputFiles.h"
#include "Platform/ToolSignals.h"
#include "Text/BitmapGlyphTable.h"
#include "ToolHelp.h"
#include "Vurne/FontFaceProbe.h"
#include "Vurne/IFontLoader.h"
#include "Vurne/ImageCodec.h"

namespace {

constexpr const char* kUsage =
    "usage: fontbake FONT SIZE CHARS OUTDIR NAME\n"
    "Bakes the characters CHARS (UTF-8) of the installed font family FONT at SIZE pixels into\n"
    "OUTDIR/NAME.bin (the glyph table) and its pages OUTDIR/NAME0.png, NAME1.png, ...\n";
constexpr int kPageSide = 1024;
constexpr int kMaxGlyphSide = 255;
constexpr int kMaxPages = 256;

int fail(const std::string& reason)
{
    std::fprintf(stderr, "fontbake: %s\n", reason.c_str());
    return 1;
}

// The UTF-16 code units of UTF-8 text, each once, in their first order;
// characters beyond U+FFFF and malformed bytes are left out.
std::vector<uint16_t> uniqueCodes(const std::string& text)
{
    std::vector<uint16_t> codes;
    std::vector<bool> seen(0x10000, false);
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || i + length > text.size()) {
            ++i;
            continue;
        }
        uint32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
        bool valid = true;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = valid && (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        i += valid ? length : 1;
        if (!valid || code > 0xFFFF || seen[code]) continue;
        seen[code] = true;
        codes.push_back(static_cast<uint16_t>(code));
    }
    return codes;
}

struct SPage {
    std::vector<uint8_t> rgba = std::vector<uint8_t>(kPageSide * kPageSide * 4, 0);
    int usedWidth = 1;  // the extent of the glyphs on it (at least one texel)
    int usedHeight = 1;

    void use(int right, int bottom)
    {
        usedWidth = std::max(usedWidth, right);
        usedHeight = std::max(usedHeight, bottom);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    Platform::InstallToolSignals();
    if (ToolHelp::isHelpRequest(argc, argv)) return ToolHelp::printHelp(kUsage);
    if (argc != 6) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    const std::string family = argv[1];
    const int size = std::atoi(argv[2]);
    const std::vector<uint16_t> codes = uniqueCodes(argv[3]);
    const std::filesystem::path folder = argv[4];
    const std::string name = argv[5];
    if (size < 1 || size > 1024) return fail("SIZE must be 1 to 1024");
    if (name.empty() || name.find('/') != std::string::npos) return fail("NAME must be a plain file name");
    if (codes.empty()) return fail("CHARS holds no character to bake (UTF-8, up to U+FFFF)");

    Vurne::IFontLoader* loader = Vurne::CreateFreeTypeFontLoader(nullptr);
    loader->CommitFontFiles();
    // The loader stands a default face in for a missing family, as the game
    // does, and says so; a baked font must be the family asked for, so a
    // missing one is refused before a face is made.
    if (!Vurne::InstalledFontHasFamily(loader, family)) {
        loader->Release();
        return fail("the font family \"" + family + "\" is not installed; nothing is baked");
    }
    Vurne::IFontFace* face = loader->CreateFont(family.c_str(), 0, size, 400, 0, 0, 0);
    loader->Release();
    if (!face) return fail("no face for " + family);
    // The family's file may fail to open, and the next candidate stand in.
    if (!Vurne::FontFaceAnswersToFamily(face, family)) {
        const std::string standIn = Vurne::FontFaceSourcePath(face);
        face->Release();
        return fail("the font family \"" + family + "\" cannot be opened (" + standIn + " would stand in)");
    }
    int cellWidth = 0, cellHeight = 0;
    face->GetCellSize(cellWidth, cellHeight);

    std::vector<SPage> pages;
    std::vector<Vaskel::SBitmapGlyphRecord> records;
    int penX = kPageSide, penY = 0;  // the next free spot; a full page starts a new one
    int result = 0;
    for (uint16_t code : codes) {
        Vurne::SGlyphRecord glyph;
        face->RenderGlyph(glyph, code, 0);
        const int left = glyph.leftSpace > 0 ? glyph.leftSpace : 0;
        const int width = std::max(left + glyph.width + glyph.rightSpace, left + glyph.width);
        const int height = glyph.height;
        if (width > kMaxGlyphSide || height > kMaxGlyphSide) {
            face->ReleaseGlyph(glyph);
            result = fail("glyph " + std::to_string(code) + " is over 255 pixels");
            break;
        }
        if (penX + width > kPageSide) {
            penX = 0;
            penY += height;
        }
        if (pages.empty() || penY + height > kPageSide) {
            if (static_cast<int>(pages.size()) == kMaxPages) {
                face->ReleaseGlyph(glyph);
                result = fail("more than 256 pages");
                break;
            }
            pages.emplace_back();
            penX = penY = 0;
        }
        face->DrawGlyph(glyph, pages.back().rgba.data(), penX + left, penY, kPageSide * 4, kPageSide,
                        0xFFFFFFFF);
        face->ReleaseGlyph(glyph);
        pages.back().use(penX + width, penY + height);
        records.push_back({code, static_cast<uint8_t>(width), static_cast<uint8_t>(height),
                           static_cast<uint16_t>(penX), static_cast<uint16_t>(penY),
                           static_cast<uint8_t>(pages.size() - 1)});
        penX += width;
    }
    face->Release();
    if (result != 0) return result;

    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The table and its pages take their places together: a font whose
    // table names pages of an older bake would show the wrong glyphs.
    COutputFiles output("fontbake");
    if (!output.add(folder / (name + ".bin"), Vaskel::WriteBitmapGlyphTable(records))) return 1;
    if (pages.empty()) pages.emplace_back();  // an empty table still names page 0
    for (size_t i = 0; i < pages.size(); ++i) {
        std::vector<uint8_t> png;
        const auto path = folder / (name + std::to_string(i) + ".png");
        const SPage& page = pages[i];
        if (!Vurne::EncodePng(page.rgba.data(), page.usedWidth, page.usedHeight, kPageSide * 4, png))
            return fail("cannot encode " + path.string());
        if (!output.add(path, png)) return 1;
    }
    return output.commit() ? 0 : 1;
}
