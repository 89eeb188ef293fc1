#pragma once
// Runs texts under a real application on a headless core with the test
// clock (a 160 x 120 screen, the CPU renderer) with two box fonts in the
// pool: "body" and "ruby". A box font answers every code with a box of a
// fixed size, per character class; its page pictures are drawn by the test
// code, so golden images do not depend on a font file.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "../Sprite/RecordingSpriteObject.h"
#include "App/CApp.h"
#include "App/CTask.h"
#include "Text/CFont.h"
#include "Text/CText.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"

// Glyph boxes of a test font.
struct SBox {
    int width, height, left, right;
};

class CBoxFont final : public Vaskel::CFont {
public:
    // narrow: codes up to U+00FF; wide: the others; italic replaces the
    // right space of every glyph of variant 1. page may be null (no pictures).
    CBoxFont(SBox narrow, SBox wide, int italicRight, int maxWidth, int maxHeight,
             Vurne::IRenderDevice* device);
    ~CBoxFont() override;

    void clear() override {}
    Vaskel::SGlyphInfo getGlyph(uint16_t code, int variant) override;
    void getMaxGlyphSize(int& width, int& height) override;
    void flush() override {}
    void clearCache() override {}

    std::map<uint16_t, SBox> overrides;  // boxes of single codes
    Vurne::ITexture* pageTexture = nullptr;

private:
    SBox boxOf(uint16_t code, int variant) const;
    // The picture's place in the page, drawn there on first use.
    void slotOf(uint16_t code, const SBox& box, int& x, int& y);

    SBox m_narrow, m_wide;
    int m_italicRight;
    int m_maxWidth, m_maxHeight;
    std::map<uint16_t, int> m_slots;
};

class TextFixture : public testing::Test {
public:
    static constexpr int kScreenWidth = 160;
    static constexpr int kScreenHeight = 120;

    void SetUp() override;
    void TearDown() override;

    Vaskel::CApp& app() { return *Vaskel::CApp::instance; }
    Vurne::IRenderDevice& device() { return *Vaskel::CApp::instance->renderDevice; }
    Vaskel::CTask& mainTask();

    // Body: narrow 8 x 16 (left 0, right 2), wide 16 x 16 (left 0, right 2),
    // italic right space 4, maximum 16 x 16. Ruby: 6 x 8 (left 0, right 1),
    // maximum 8 x 8.
    CBoxFont* bodyFont = nullptr;
    CBoxFont* rubyFont = nullptr;

    // A text in the fonts "body" and "ruby" over a field, in the main task's
    // lists with the task as frame parent; released by TearDown. The kind
    // picks the layout as the text factory does (0 characters, 1 words, 2
    // columns).
    Vaskel::CText* addText(int fieldWidth, int fieldHeight, int kind = 0);
    // Puts recording objects in place of the text's body and ruby sprite objects.
    void record(Vaskel::CText& text, CRecordingSpriteObject*& body, CRecordingSpriteObject*& ruby);
    void nextFrame(uint32_t ms);
    // One frame of the main task as the application draws it; what the screen shows.
    Vurne::ITexture* drawFrame(uint32_t ms = 16);
    std::vector<uint32_t> pixels(Vurne::ITexture* texture);
    // Compares with Tests/Data/text/<name>.png; VASKEL_UPDATE_GOLDEN=1 writes it.
    void expectGolden(const std::string& name, Vurne::ITexture* texture);

private:
    std::vector<Vaskel::CText*> m_texts;
};
