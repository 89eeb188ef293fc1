// Loads a text's saved per-glyph state from arbitrary bytes, the way a save
// file is read, over a text laid out again with a fake font, then draws a
// frame and lays out more text (which packs the loaded glyph pictures into
// the atlas): a damaged save must neither crash, reach undefined behaviour,
// allocate from a count it has not checked, nor address a glyph that does
// not exist.
//
// Input: the file's bytes. Its first byte picks the layout (modulo 3:
// characters, words, columns) and its second the markup the text is
// re-created from (modulo 2: one glyph, or glyphs with a ruby reading);
// the state record starts at byte 4.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "App/CApp.h"
#include "App/CFile.h"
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
constexpr size_t kRecordStart = 4;

// Every glyph an 8 x 16 box of the one page.
class CFakeFont final : public CFont {
public:
    explicit CFakeFont(Vurne::ITexture* page) : CFont(0), m_page(page) {}
    void clear() override {}
    SGlyphInfo getGlyph(uint16_t code, int variant) override
    {
        SGlyphInfo info;
        info.texture = m_page;
        info.x = code % 4;
        info.y = variant;
        info.width = 8;
        info.height = 16;
        info.rightSpace = 2;
        return info;
    }
    void getMaxGlyphSize(int& width, int& height) override
    {
        width = 8;
        height = 16;
    }
    void flush() override {}
    void clearCache() override {}

private:
    Vurne::ITexture* m_page;  // owned by the stage
};

struct SFuzzStage {
    SFuzzStage()
    {
        page = app->renderDevice->CreateDynamicTexture(8, 8);
        app->fontPool->addFont("body", new CFakeFont(page));
        app->fontPool->addFont("ruby", new CFakeFont(page));
        initLineBreakTables();
    }
    Harness::CTestApp base{Harness::STestAppOptions()
                               .named("text-state")
                               .sized(kWidth, kHeight)
                               .withCore(Harness::ECore::Started)
                               .withDevice(Harness::EDevice::Core)
                               .withFontPool()};
    CApp* app = base.app;
    Vurne::ITexture* page = nullptr;
};

SFuzzStage& stage()
{
    static SFuzzStage* shared = new SFuzzStage();
    return *shared;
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
    stage();
    if (size < kRecordStart) return 0;
    const int fd = memfd_create("text-state", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    CText* text = createText(data[0] % 3);
    text->fontName = "body";
    text->rubyFontName = "ruby";
    text->setField(kWidth, kHeight, 0);
    text->setText(data[1] % 2 == 0 ? "a" : "ab#{xy}c#d");
    {
        CFile file("/proc/self/fd/" + std::to_string(fd));
        file.seekStart(kRecordStart);
        text->deserialize(file);
    }
    drawOneFrame(*text);
    text->print("e");
    drawOneFrame(*text);
    text->release();
    close(fd);
    return 0;
}
