// A text's state record in a save file: its bytes, a round trip in the
// middle of a reveal with running effects, and damaged records, which must
// fail cleanly and leave the stream at the record's end.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "App/CFile.h"
#include "Golden.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "TextFixture.h"
#include "Tween/CEffectRandomShake.h"

using Vaskel::CFile;
using Vaskel::CText;
using Vaskel::STextGlyph;

namespace {

class TextStateTest : public TextFixture {
protected:
    void SetUp() override
    {
        TextFixture::SetUp();
        m_path = TestPaths::makeTempDir("text-state") / "state.bin";
    }

    // Writes the text's record after a 4-byte lead-in (records live at
    // arbitrary positions in a save) and one word after it.
    void save(CText& text)
    {
        CFile file;
        ASSERT_EQ(file.open(m_path.string(), 0, 1, 0), 0);
        const uint32_t lead = 0xABCDEF01u;
        file.write(&lead, 4);
        EXPECT_EQ(text.serialize(file), 1);
        const uint32_t after = 0x12345678u;
        file.write(&after, 4);
    }

    // Loads the record into the text: its result, and where the stream stands.
    int load(CText& text, uint32_t& position)
    {
        CFile file(m_path.string());
        file.seekStart(4);
        const int result = text.deserialize(file);
        position = file.getPosition();
        return result;
    }

    std::vector<uint8_t> bytes() const { return TestFiles::readBytes(m_path); }
    void setBytes(const std::vector<uint8_t>& bytes) const { TestFiles::writeBytes(m_path, bytes); }

    std::filesystem::path m_path;
};

using TestFiles::putWord;

TEST_F(TextStateTest, OneGlyphRecordKeepsItsBytes)
{
    CText* text = addText(100, 40);
    ASSERT_EQ(text->setText("a"), 0);
    text->moveCharacter(0, 3.0f, 4.0f, 100u, 2);
    text->setCharacterColor(0, 1, Vurne::Vector3D(1.0f, 0.0f, 0.5f), 0u, 0);
    text->addPositionFixRule('a', 'b', 1.5f);
    save(*text);
    const std::vector<uint8_t> actual = bytes();
    ASSERT_GE(actual.size(), 8u);
    EXPECT_EQ(TestFiles::wordAt(actual, 4), actual.size() - 4) << "end word of the text record";

    EXPECT_TRUE(Golden::matchesBytes(actual, TestPaths::dataDir() / "text" / "one_glyph_state.bin"));
}

TEST_F(TextStateTest, MoveTweenRecordIsOneHundredBytes)
{
    Vaskel::CTweenValue2D tween;
    tween.start(Vurne::Vector2D(1.0f, 2.0f), Vurne::Vector2D(3.0f, -4.0f), 200u, 5);
    tween.setTimer(50.0f);
    {
        CFile file;
        ASSERT_EQ(file.open(m_path.string(), 0, 1, 0), 0);
        EXPECT_EQ(CText::writeTween2D(file, tween), 1);
    }
    const std::vector<uint8_t> written = bytes();
    ASSERT_EQ(written.size(), 100u);
    EXPECT_EQ(TestFiles::wordAt(written, 0), 100u);
    CFile file(m_path.string());
    Vaskel::CTweenValue2D read;
    EXPECT_EQ(CText::readTween2D(file, read), 1);
    EXPECT_EQ(read.m_end, tween.m_end);
    EXPECT_EQ(read.m_value, tween.m_value);
    EXPECT_EQ(read.m_timer, 50.0f);
    EXPECT_EQ(read.m_easing, 5);
    EXPECT_EQ(read.m_active, 1);
}

TEST_F(TextStateTest, RoundTripInTheMiddleOfARevealWithEffects)
{
    const char* markup = "ab#{xy}c#d";
    CText* saved = addText(100, 40);
    ASSERT_EQ(saved->setText(markup), 0);
    for (const char* rule : {"ab", "bc", "cd"}) saved->addPositionFixRule(rule[0], rule[1], 2.0f);
    saved->setBlur(1, 2, 16u, 0.5f, 0, 0);
    for (int frame = 0; frame < 4; ++frame) nextFrame(16);
    const Vurne::Vector3D amplitude(3.0f, 2.0f, 0.0f);
    saved->moveCharacter(1, 5.0f, 6.0f, 200u, 0);
    saved->fadeRuby(1, 0.25f, 200u, 0);
    saved->randomShakeCharacter(2, amplitude, amplitude, 50u, 0, 500u, 0, 0, 77u);
    saved->setCharacterColor(3, -1, Vurne::Vector3D(0.0f, 1.0f, 0.0f), 100u, 0);
    saved->shakeText(amplitude, amplitude, 40u, 0, 300u, 0, 0);
    for (int frame = 0; frame < 3; ++frame) nextFrame(16);
    save(*saved);

    CText* loaded = addText(100, 40);
    ASSERT_EQ(loaded->setText(markup), 0);
    loaded->addPositionFixRule('x', 'y', 9.0f);
    uint32_t position = 0;
    EXPECT_EQ(load(*loaded, position), 1);
    EXPECT_EQ(position, bytes().size() - 4) << "the stream stands at the record's end";

    ASSERT_EQ(loaded->positionFixRules.size(), 3u);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(loaded->positionFixRules[k].first, saved->positionFixRules[k].first);
    auto sameGlyph = [](const STextGlyph& a, const STextGlyph& b, const std::string& what) {
        EXPECT_EQ(a.position, b.position) << what;
        EXPECT_EQ(a.typingAlpha, b.typingAlpha) << what;
        EXPECT_EQ(a.moveOn, b.moveOn) << what;
        EXPECT_EQ(a.moveTween.m_timer, b.moveTween.m_timer) << what;
        EXPECT_EQ(a.moveTween.m_end, b.moveTween.m_end) << what;
        EXPECT_EQ(a.fadeTween.m_timer, b.fadeTween.m_timer) << what;
        EXPECT_EQ(a.colorOn, b.colorOn) << what;
        for (int corner = 0; corner < 4; ++corner) EXPECT_EQ(a.colors[corner], b.colors[corner]) << what;
        EXPECT_EQ(a.shake != nullptr, b.shake != nullptr) << what;
    };
    for (size_t k = 0; k < saved->bodyGlyphs.size(); ++k)
        sameGlyph(*loaded->bodyGlyphs[k], *saved->bodyGlyphs[k], "body " + std::to_string(k));
    for (size_t k = 0; k < saved->rubyGlyphs.size(); ++k)
        sameGlyph(*loaded->rubyGlyphs[k], *saved->rubyGlyphs[k], "ruby " + std::to_string(k));
    ASSERT_NE(loaded->bodyGlyphs[2]->shake, nullptr);
    EXPECT_EQ(loaded->bodyGlyphs[2]->shake->m_kind, Vaskel::CEffectShake::kKindRandomShake);
    ASSERT_NE(loaded->shake, nullptr);
    EXPECT_EQ(loaded->shake->m_kind, Vaskel::CEffectShake::kKindShake);
    EXPECT_EQ(loaded->blurDirty, 1);

    // Both go on alike: the random shake draws the same swings.
    for (int frame = 0; frame < 6; ++frame) nextFrame(16);
    EXPECT_EQ(*loaded->bodyGlyphs[2]->shake->getOffset(), *saved->bodyGlyphs[2]->shake->getOffset());
    EXPECT_EQ(loaded->bodyGlyphs[1]->position, saved->bodyGlyphs[1]->position);
}

TEST_F(TextStateTest, EmptyCountsLeaveGlyphsAndSavedRulesReplaceTheLoadedOnes)
{
    CText* saved = addText(100, 40);
    save(*saved);  // no glyphs, no rules
    CText* loaded = addText(100, 40);
    ASSERT_EQ(loaded->setText("ab"), 0);
    loaded->moveCharacter(0, 7.0f, 0.0f, 0u, 0);
    loaded->addPositionFixRule('a', 'b', 1.0f);
    const Vurne::Vector2D before = loaded->bodyGlyphs[0]->position;
    uint32_t position = 0;
    EXPECT_EQ(load(*loaded, position), 1);
    EXPECT_EQ(loaded->bodyGlyphs[0]->position, before);
    EXPECT_EQ(loaded->bodyGlyphs[0]->moveTween.m_value, Vurne::Vector2D(7.0f, 0.0f));
    EXPECT_TRUE(loaded->positionFixRules.empty());
}

// The record is built in memory and handed to the file at once: a file that
// takes no bytes (none open, or opened for reading) fails the save.
TEST_F(TextStateTest, SaveIntoAFileThatTakesNothingFails)
{
    CText* text = addText(100, 40);
    ASSERT_EQ(text->setText("ab"), 0);
    CFile none;
    EXPECT_EQ(text->serialize(none), 0);
    save(*text);
    CFile reading(m_path.string());
    EXPECT_EQ(text->serialize(reading), 0);
}

struct SDamage {
    const char* name;
    // Changes the saved bytes of the text record of "ab" (saved at 4).
    void (*damage)(std::vector<uint8_t>& bytes);
};

// Offsets in the record of "ab" without a shake: 4 end word, 8 check word,
// 12 shake kind, 16 check word, 20 body count, 24 the first glyph record.
const SDamage kDamages[] = {
    {"bad_check_word_in_a_glyph_record", [](std::vector<uint8_t>& b) { putWord(b, 28, 0xDEADu); }},
    {"count_unequal_to_the_glyphs", [](std::vector<uint8_t>& b) { putWord(b, 20, 3); }},
    {"huge_rule_count",
     [](std::vector<uint8_t>& b) {
         // The rule count is the last field before the trailing word.
         putWord(b, b.size() - 8, 0x40000000u);
     }},
    {"cut_file", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); }},
    {"unknown_shake_kind_then_no_shake_record", [](std::vector<uint8_t>& b) { putWord(b, 12, 9); }},
};

class TextStateDamageTest : public TextStateTest, public testing::WithParamInterface<SDamage> {};

TEST_P(TextStateDamageTest, FailsAndStandsAtTheRecordEnd)
{
    CText* saved = addText(100, 40);
    ASSERT_EQ(saved->setText("ab"), 0);
    save(*saved);
    std::vector<uint8_t> damaged = bytes();
    const uint32_t recordEnd = TestFiles::wordAt(damaged, 4);
    GetParam().damage(damaged);
    setBytes(damaged);

    CText* loaded = addText(100, 40);
    ASSERT_EQ(loaded->setText("ab"), 0);
    loaded->addPositionFixRule('a', 'b', 1.0f);
    uint32_t position = 0;
    const int result = load(*loaded, position);
    if (std::string(GetParam().name) == "unknown_shake_kind_then_no_shake_record") {
        // Another kind names no shake: the record reads on as one without.
        EXPECT_EQ(result, 1);
        EXPECT_EQ(loaded->shake, nullptr);
        return;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(position, recordEnd);
    EXPECT_LE(loaded->positionFixRules.size(), 1u);
    EXPECT_EQ(loaded->bodyGlyphs.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Damages, TextStateDamageTest, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<SDamage>& info) { return info.param.name; });

}  // namespace
