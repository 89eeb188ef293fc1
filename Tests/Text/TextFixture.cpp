/*
 * Runs text tests inside a headless application with one task, two fonts whose glyph pictures are
 * computed here, and a clock that moves only when a test steps it. SetUp builds application, task
 * and fonts in that order, and TearDown lets go of texts, fonts and application in reverse. Texts
 * from addText are remembered, so tests never release them. Laying out a text asks the font for
 * glyphs, which draws their pictures on first use, and drawFrame then renders the task and steps
 * the clock for the next frame.
 */
#include "TextFixture.h"

#include <algorithm>

#include "App/AppGlobals.h"
#include "Golden.h"
#include "Platform/MessageBox.h"
#include "RenderTestSupport.h"
#include "Sprite/CSpriteRenderTarget.h"
#include "TestPaths.h"
#include "Text/CFontPool.h"
#include "Text/TextFactory.h"
#include "Vurne/ISpriteObject.h"
#include "Vurne/ImageCodec.h"
#include "Vurne/RenderDeviceFactory.h"
#include "Vurne/TestClock.h"

using Vaskel::CApp;
using Vaskel::CText;

namespace {

constexpr int kPageSize = 256;
// A page holds 256 / 32 = 8 slots per row and 8 rows, so 64 pictures. A box larger than a slot
// gets no picture.
constexpr int kSlotSize = 32;

}  // namespace

CBoxFont::CBoxFont(SBox narrow, SBox wide, int italicRight, int maxWidth, int maxHeight,
                   Vurne::IRenderDevice* device)
    : CFont(0),
      m_narrow(narrow),
      m_wide(wide),
      m_italicRight(italicRight),
      m_maxWidth(maxWidth),
      m_maxHeight(maxHeight)
{
    // Without a device the page stays null and the font serves measurements only.
    if (device) pageTexture = device->CreateDynamicTexture(kPageSize, kPageSize);
}

CBoxFont::~CBoxFont()
{
    // The page may be null here, either because no device was given or because the fixture has
    // already released it.
    Vurne::SafeRelease(pageTexture);
}

SBox CBoxFont::boxOf(uint16_t code, int variant) const
{
    auto found = overrides.find(code);
    SBox box = found != overrides.end() ? found->second : (code > 0xFF ? m_wide : m_narrow);
    // The italic space replaces the right space even of an overridden box. A narrow body glyph
    // thus advances 8 + 4 = 12 instead of 8 + 2 = 10.
    if (variant != 0) box.right = m_italicRight;
    return box;
}

void CBoxFont::slotOf(uint16_t code, const SBox& box, int& x, int& y)
{
    auto found = m_slots.find(code);
    // A new code takes the next free slot, counted by the map's size. Slot 9, for example, lies at
    // x = 9 % 8 * 32 = 32 and y = 9 / 8 * 32 = 32.
    const int slot = found != m_slots.end() ? found->second : static_cast<int>(m_slots.size());
    x = slot % (kPageSize / kSlotSize) * kSlotSize;
    y = slot / (kPageSize / kSlotSize) * kSlotSize;
    // The coordinates are already set at this point, so the caller gets a place even when nothing
    // is drawn. Slots are kept per code, not per variant, so upright and italic share one picture.
    if (found != m_slots.end() || !pageTexture || box.width > kSlotSize || box.height > kSlotSize) return;
    m_slots.emplace(code, slot);
    // A picture that tells glyphs apart: a frame with a diagonal pattern
    // that depends on the code.
    if (pageTexture->Lock(6, 0) < 0) return;
    uint8_t* data = pageTexture->GetData();
    for (int py = 0; py < box.height; ++py) {
        for (int px = 0; px < box.width; ++px) {
            const bool edge = px == 0 || py == 0 || px == box.width - 1 || py == box.height - 1;
            // The code shifts the diagonals: 'a' is 97, with remainder 1, and lights texels where
            // (px + py) % 4 is 3, while 'b' lights those where it is 2.
            const bool on = edge || (px + py + code) % 4 == 0;
            uint8_t* texel = data + ((y + py) * kPageSize + x + px) * 4;
            texel[0] = texel[1] = texel[2] = 255;
            // The colour is white throughout and the shape lies in the alpha alone.
            texel[3] = on ? 255 : 0;
        }
    }
    pageTexture->Unlock();
}

Vaskel::SGlyphInfo CBoxFont::getGlyph(uint16_t code, int variant)
{
    const SBox box = boxOf(code, variant);
    Vaskel::SGlyphInfo info;
    info.texture = pageTexture;
    slotOf(code, box, info.x, info.y);
    info.width = box.width;
    info.height = box.height;
    info.leftSpace = box.left;
    info.rightSpace = box.right;
    return info;
}

void CBoxFont::getMaxGlyphSize(int& width, int& height)
{
    width = m_maxWidth;
    height = m_maxHeight;
}

void TextFixture::SetUp()
{
    m_headless.emplace("text", CHeadlessApp::EFolder::Keep);
    ASSERT_EQ(m_headless->create(kScreenWidth, kScreenHeight, "TextTest"), 0);
    ASSERT_EQ(app().pushTask("MAIN"), 0);
    nextFrame(16);
    bodyFont = new CBoxFont({8, 16, 0, 2}, {16, 16, 0, 2}, 4, 16, 16, &device());
    rubyFont = new CBoxFont({6, 8, 0, 1}, {6, 8, 0, 1}, 1, 8, 8, &device());
    // The extra reference is the fixture's own, dropped in TearDown. The other one goes to the
    // pool with addFont.
    bodyFont->addRef();
    rubyFont->addRef();
    app().fontPool->addFont("body", bodyFont);
    app().fontPool->addFont("ruby", rubyFont);
}

void TextFixture::TearDown()
{
    if (CApp::instance) {
        for (CText* text : m_texts) {
            // The text leaves both lists and loses its parent before its release, so the task is
            // not left pointing at it.
            mainTask().removeDrawObject(text);
            mainTask().removeObject(text);
            text->setParent(nullptr);
            text->release();
        }
        m_texts.clear();
        // Pages go back while their device exists; the pool drops the fonts.
        for (CBoxFont* font : {bodyFont, rubyFont}) {
            // A failed assertion in SetUp returns early and leaves the fonts null, yet TearDown
            // still runs.
            if (!font) continue;
            Vurne::SafeRelease(font->pageTexture);
            font->release();
        }
        bodyFont = rubyFont = nullptr;
    }
    m_headless.reset();
}

Vaskel::CTask& TextFixture::mainTask()
{
    return *app().taskMap.at("MAIN");
}

CText* TextFixture::addText(int fieldWidth, int fieldHeight, int kind)
{
    CText* text = Vaskel::createText(kind);
    text->fontName = "body";
    text->rubyFontName = "ruby";
    text->setField(fieldWidth, fieldHeight, 0);
    mainTask().addObject(text);
    mainTask().addDrawObject(text, 0);
    text->setParent(&mainTask());
    m_texts.push_back(text);
    return text;
}

void TextFixture::record(CText& text, CRecordingSpriteObject*& body, CRecordingSpriteObject*& ruby)
{
    body = new CRecordingSpriteObject();
    ruby = new CRecordingSpriteObject();
    // The text owns the recorders from here on, so the returned pointers last only as long as it
    // keeps them. Calls made on the earlier sprites are not recorded.
    Vurne::SafeRelease(text.bodySprite);
    Vurne::SafeRelease(text.rubySprite);
    text.bodySprite = body;
    text.rubySprite = ruby;
}

void TextFixture::nextFrame(uint32_t ms)
{
    Vurne::StepTestClock(ms);
    const float elapsed = static_cast<float>(ms);
    // The first value counts frames of a sixtieth of a second, the second milliseconds: 16 ms
    // gives 0.96 and 16. Both stop at five frames, so a step of 100 ms gives 5 and 83.33 although
    // the clock moves the full 100.
    app().setFrameTime(std::clamp(elapsed * 0.060000002f, 0.0f, 5.0f), std::clamp(elapsed, 0.0f, 83.333336f));
}

Vurne::ITexture* TextFixture::drawFrame(uint32_t ms)
{
    Vaskel::CTask& task = mainTask();
    device().BeginScene();
    const uint32_t transparent = 0;
    device().Clear(1, &transparent);
    task.updateWorldMatrix();
    task.buildDrawLists();
    task.render();
    // Updating after rendering means the picture shows the state before this step. A change made
    // by the update appears in the next drawFrame.
    task.updateObjects();
    nextFrame(ms);
    // The screen target draws into its texture, or straight into the back
    // buffer when it has none.
    Vaskel::CSpriteRenderTarget* screen = Vaskel::CSpriteRenderTarget::of(task.getDefaultRenderTarget());
    Vurne::ITexture* texture = screen ? screen->getTexture() : nullptr;
    return texture ? texture : device().GetBackBuffer();
}

std::vector<uint32_t> TextFixture::pixels(Vurne::ITexture* texture)
{
    return RenderTest::PixelWordsOf(texture);
}

void TextFixture::expectGolden(const std::string& name, Vurne::ITexture* texture)
{
    EXPECT_TRUE(Golden::matchesTexture(texture, TestPaths::dataDir() / "text" / (name + ".png")));
}
