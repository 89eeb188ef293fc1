// Lays out arbitrary markup over a fake font whose glyph boxes come from the
// input, then draws a frame: markup from scripts and game files must never
// crash, reach undefined behaviour or address a glyph that does not exist.
//
// Input: 12 bytes of boxes (narrow, wide and ruby glyphs: width, height,
// left and right space, signed), then operations separated by 0xFF bytes;
// the first byte of each picks it: 0 setText, 1 print, 2 setField (width,
// height, type), 3 setPitchSpace (full, half), 4 setRowSpace,
// setRubyMarginRate and setRubyOffset (space, rate x 64, offset), 5 a new
// text of the layout its argument picks (modulo 3: characters, words,
// columns), anything else a frame. The arguments are decimal numbers
// separated by blanks; they cover the whole int range, and larger ones
// saturate at its ends.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "App/CApp.h"
#include "CTestApp.h"
#include "Text/CFont.h"
#include "Text/CFontPool.h"
#include "Text/CText.h"
#include "Text/LineBreakTables.h"
#include "Text/TextFactory.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"

using namespace Vaskel;

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

struct SBox {
    int width = 8, height = 16, left = 0, right = 2;
};

class CFuzzFont final : public CFont {
public:
    explicit CFuzzFont(Vurne::ITexture* page) : CFont(0), m_page(page) {}
    void clear() override {}
    SGlyphInfo getGlyph(uint16_t code, int variant) override
    {
        const SBox& box = code > 0xFF ? wide : narrow;
        SGlyphInfo info;
        info.texture = m_page;
        info.x = code % 4;
        info.y = variant;
        info.width = box.width;
        info.height = box.height;
        info.leftSpace = box.left;
        info.rightSpace = box.right;
        return info;
    }
    void getMaxGlyphSize(int& width, int& height) override
    {
        width = std::max(narrow.width, wide.width);
        height = std::max(narrow.height, wide.height);
    }
    void flush() override {}
    void clearCache() override {}

    SBox narrow, wide;

private:
    Vurne::ITexture* m_page;  // owned by the stage
};

struct SFuzzStage {
    SFuzzStage()
    {
        page = app->renderDevice->CreateDynamicTexture(8, 8);
        body = new CFuzzFont(page);
        ruby = new CFuzzFont(page);
        app->fontPool->addFont("body", body);
        app->fontPool->addFont("ruby", ruby);
        initLineBreakTables();
    }
    Harness::CTestApp base{Harness::STestAppOptions()
                               .named("text-layout")
                               .sized(kWidth, kHeight)
                               .withCore(Harness::ECore::Started)
                               .withDevice(Harness::EDevice::Core)
                               .withFontPool()};
    CApp* app = base.app;
    Vurne::ITexture* page = nullptr;
    CFuzzFont* body = nullptr;
    CFuzzFont* ruby = nullptr;
};

SFuzzStage& stage()
{
    static SFuzzStage* shared = new SFuzzStage();
    return *shared;
}

// A box side from one input byte: small, and negative now and then.
int side(uint8_t byte)
{
    return static_cast<int8_t>(byte) % 48;
}

SBox boxFrom(const uint8_t* bytes)
{
    return {side(bytes[0]), side(bytes[1]), side(bytes[2]), side(bytes[3])};
}

// The numbers after the operation's first byte; what is not a number ends them.
std::vector<int> arguments(const std::string& op)
{
    std::vector<int> values;
    const char* at = op.data() + 1;
    const char* end = op.data() + op.size();
    while (at < end) {
        while (at < end && *at == ' ') ++at;
        int64_t value = 0;
        const auto [next, error] = std::from_chars(at, end, value);
        if (error == std::errc::result_out_of_range)
            value = *at == '-' ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
        else if (error != std::errc())
            break;
        values.push_back(static_cast<int>(
            std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
        at = next;
    }
    return values;
}

int argument(const std::vector<int>& values, size_t index, int fallback)
{
    return index < values.size() ? values[index] : fallback;
}

CText* newText(int kind)
{
    CText* text = createText(kind % 3);
    text->fontName = "body";
    text->rubyFontName = "ruby";
    text->setField(kWidth, kHeight, 0);
    return text;
}

void drawOneFrame(CText& text)
{
    text.updateWorldMatrix();
    text.prepareRender();
    text.render();
    text.update();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SFuzzStage& s = stage();
    if (size < 12) return 0;
    s.body->narrow = boxFrom(data);
    s.body->wide = boxFrom(data + 4);
    s.ruby->narrow = s.ruby->wide = boxFrom(data + 8);

    std::vector<std::string> ops(1);
    for (size_t at = 12; at < size; ++at) {
        if (data[at] == 0xFF)
            ops.emplace_back();
        else
            ops.back() += static_cast<char>(data[at]);
    }

    CText* text = newText(0);
    for (const std::string& op : ops) {
        const std::string rest = op.empty() ? std::string() : op.substr(1);
        const std::vector<int> values = op.empty() ? std::vector<int>() : arguments(op);
        switch (op.empty() ? 5 : op[0]) {
            case 0:
                text->setText(rest);
                break;
            case 1:
                text->print(rest);
                break;
            case 2:
                text->setField(argument(values, 0, kWidth), argument(values, 1, kHeight),
                               argument(values, 2, 0) & 1);
                break;
            case 3:
                text->setPitchSpace(argument(values, 0, 0), argument(values, 1, 0));
                break;
            case 4:
                text->setRowSpace(argument(values, 0, 0));
                text->setRubyMarginRate(static_cast<float>(argument(values, 1, 0)) / 64.0f);
                text->setRubyOffset(argument(values, 2, 0));
                break;
            case 5:
                text->release();
                text = newText(argument(values, 0, 0));
                break;
            default:
                drawOneFrame(*text);
                break;
        }
    }
    drawOneFrame(*text);
    text->release();
    return 0;
}
