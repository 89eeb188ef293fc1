// CText: the text's state record in a save game. The script re-creates the
// text (markup, fonts, field) before loading, so the glyph lists exist
// already; the record only brings back what the script cannot replay:
// glyph positions and reveal, every per-glyph tween, colour and shake, the
// text's shake, the afterimage histories and the position-fix rules.
//
// Text record: end word; check word, shake kind (0 none, 1 shake, 2 random
// shake); [check word, shake record]; check word, body count B; B glyph
// records; check word, ruby count R; R glyph records; the two afterimage
// histories (body, ruby); check word, rule count N; N times check word and
// a rule (first code, second code, dx). Every word little-endian.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "App/CFile.h"
#include "App/SStateRecord.h"
#include "App/StateValues.h"
#include "Text/CText.h"
#include "Tween/CEffectRandomShake.h"
#include "Tween/CEffectShake.h"
#include "Tween/TweenStateFields.h"

namespace Vaskel {

namespace {

using TweenStateFields::get;
using TweenStateFields::put;

// A glyph picture is cut from one font page; a damaged save must not make
// the next atlas build ask for a texture of gigabytes.
constexpr int32_t kMaxGlyphSide = 4096;
constexpr uint32_t kRuleBytes = 16;  // check word, two codes, dx

template <class T>
void releaseObject(T*& object)
{
    if (object) object->release();
    object = nullptr;
}

bool putWords(CFile& file, std::initializer_list<uint32_t> words)
{
    SStateRecord::putCheckWord(file);
    for (uint32_t word : words)
        if (!writeU32(file, word)) return false;
    return true;
}

bool getWords(CFile& file, std::initializer_list<uint32_t*> words)
{
    if (!SStateRecord::expectCheckWord(file)) return false;
    for (uint32_t* word : words)
        if (!readU32(file, *word)) return false;
    return true;
}

bool putVector(CFile& file, const Vurne::Vector2D& value)
{
    return putWords(file, {std::bit_cast<uint32_t>(value.x), std::bit_cast<uint32_t>(value.y)});
}

bool getVector(CFile& file, Vurne::Vector2D& value)
{
    uint32_t x = 0, y = 0;
    if (!getWords(file, {&x, &y})) return false;
    value = Vurne::Vector2D(std::bit_cast<float>(x), std::bit_cast<float>(y));
    return true;
}

template <class Tween>
bool putNested(CFile& file, const Tween& tween)
{
    SStateRecord::putCheckWord(file);
    return tween.save(file) == 1;
}

template <class Tween>
bool getNested(CFile& file, Tween& tween)
{
    return SStateRecord::expectCheckWord(file) && tween.load(file) == 1;
}

int shakeKind(const CEffectShake* shake)
{
    return shake ? shake->m_kind : 0;
}

bool putShake(CFile& file, CEffectShake* shake)
{
    const int kind = shakeKind(shake);
    if (!put(file, static_cast<int32_t>(kind))) return false;
    if (!shake || kind == 0) return true;
    SStateRecord::putCheckWord(file);
    return shake->save(file) == 1;
}

// Replaces the shake with the kind read (a random shake starts from the
// generator's default seed, then reads its state); other kinds leave none.
bool getShake(CFile& file, CEffectShake*& shake)
{
    int32_t kind = 0;
    if (!get(file, kind)) return false;
    releaseObject(shake);
    if (kind == CEffectShake::kKindShake) shake = new CEffectShake();
    if (kind == CEffectShake::kKindRandomShake) shake = new CEffectRandomShake();
    if (!shake) return true;
    return SStateRecord::expectCheckWord(file) && shake->load(file) == 1;
}

bool putGlyphs(CFile& file, const std::vector<STextGlyph*>& list)
{
    if (!put(file, static_cast<uint32_t>(list.size()))) return false;
    for (const STextGlyph* glyph : list)
        if (!CText::writeGlyphRecord(file, *glyph)) return false;
    return true;
}

// A count of 0 leaves the glyphs as they are; any other count must match
// the re-created list.
bool getGlyphs(CFile& file, std::vector<STextGlyph*>& list)
{
    uint32_t count = 0;
    if (!get(file, count)) return false;
    if (count != 0 && count != list.size()) return false;
    for (uint32_t k = 0; k < count; ++k)
        if (!CText::readGlyphRecord(file, *list[k])) return false;
    return true;
}

}  // namespace

int CText::writeTween2D(CFile& file, const CTweenValue2D& tween)
{
    const uint32_t start = SStateRecord::begin(file);
    const bool complete = put(file, tween.m_duration) && put(file, tween.m_timer) &&
                          putVector(file, tween.m_start) && putVector(file, tween.m_end) &&
                          putVector(file, tween.m_scaledValue) && putVector(file, tween.m_value) &&
                          put(file, static_cast<int32_t>(tween.m_easing)) &&
                          put(file, static_cast<int32_t>(tween.m_active)) && put(file, tween.m_scale) &&
                          put(file, tween.m_rate);
    SStateRecord::end(file, start);
    return complete ? 1 : 0;
}

int CText::readTween2D(CFile& file, CTweenValue2D& tween)
{
    const uint32_t endPosition = SStateRecord::open(file);
    int32_t easing = tween.m_easing;
    int32_t active = tween.m_active;
    const bool complete = endPosition != 0 && get(file, tween.m_duration) && get(file, tween.m_timer) &&
                          getVector(file, tween.m_start) && getVector(file, tween.m_end) &&
                          getVector(file, tween.m_scaledValue) && getVector(file, tween.m_value) &&
                          get(file, easing) && get(file, active) && get(file, tween.m_scale) &&
                          get(file, tween.m_rate);
    // An easing that names no curve (a damaged save) runs linear.
    tween.m_easing = easing >= 0 && easing <= 160 ? easing : 0;
    tween.m_active = active;
    return SStateRecord::close(file, endPosition, !complete);
}

int CText::writeGlyphRecord(CFile& file, const STextGlyph& glyph)
{
    const uint32_t start = SStateRecord::begin(file);
    auto word = [](int32_t value) { return static_cast<uint32_t>(value); };
    bool ok = putWords(file, {word(glyph.srcX), word(glyph.srcY), word(glyph.width), word(glyph.height)}) &&
              putVector(file, glyph.position) && put(file, glyph.typingAlpha) &&
              put(file, glyph.typingOffset) && put(file, glyph.code) && put(file, glyph.dirty) &&
              put(file, glyph.fadeOn) && putNested(file, glyph.fadeTween) && put(file, glyph.moveOn);
    if (ok) {
        SStateRecord::putCheckWord(file);
        ok = writeTween2D(file, glyph.moveTween) == 1 && put(file, glyph.scaleOn);
    }
    if (ok) {
        SStateRecord::putCheckWord(file);
        ok = writeTween2D(file, glyph.scaleTween) == 1 && put(file, glyph.rotateOn) &&
             putNested(file, glyph.rotateTween) && put(file, glyph.colorOn);
    }
    for (int corner = 0; ok && corner < 4; ++corner)
        ok = putNested(file, glyph.colorTweens[corner]) && put(file, glyph.colors[corner]);
    if (ok) ok = putShake(file, glyph.shake);
    SStateRecord::end(file, start);
    return ok ? 1 : 0;
}

int CText::readGlyphRecord(CFile& file, STextGlyph& glyph)
{
    const uint32_t endPosition = SStateRecord::open(file);
    if (endPosition == 0) return 0;
    uint32_t picture[4] = {0, 0, 0, 0};
    bool ok = getWords(file, {&picture[0], &picture[1], &picture[2], &picture[3]});
    if (ok) {
        const auto width = static_cast<int32_t>(picture[2]);
        const auto height = static_cast<int32_t>(picture[3]);
        ok = width >= 0 && width <= kMaxGlyphSide && height >= 0 && height <= kMaxGlyphSide;
    }
    if (ok) {
        glyph.srcX = static_cast<int32_t>(picture[0]);
        glyph.srcY = static_cast<int32_t>(picture[1]);
        glyph.width = static_cast<int32_t>(picture[2]);
        glyph.height = static_cast<int32_t>(picture[3]);
        ok = getVector(file, glyph.position) && get(file, glyph.typingAlpha) &&
             get(file, glyph.typingOffset) && get(file, glyph.code) && get(file, glyph.dirty) &&
             get(file, glyph.fadeOn) && getNested(file, glyph.fadeTween) && get(file, glyph.moveOn);
    }
    if (ok)
        ok = SStateRecord::expectCheckWord(file) && readTween2D(file, glyph.moveTween) == 1 &&
             get(file, glyph.scaleOn);
    if (ok)
        ok = SStateRecord::expectCheckWord(file) && readTween2D(file, glyph.scaleTween) == 1 &&
             get(file, glyph.rotateOn) && getNested(file, glyph.rotateTween) && get(file, glyph.colorOn);
    for (int corner = 0; ok && corner < 4; ++corner)
        ok = getNested(file, glyph.colorTweens[corner]) && get(file, glyph.colors[corner]);
    if (ok) ok = getShake(file, glyph.shake);
    return SStateRecord::close(file, endPosition, !ok);
}

int CText::writeRecordFields(CFile& file)
{
    const uint32_t start = SStateRecord::begin(file);
    bool ok = putShake(file, shake) && putGlyphs(file, bodyGlyphs) && putGlyphs(file, rubyGlyphs) &&
              blur[0].serialize(file) == 1 && blur[1].serialize(file) == 1 &&
              put(file, static_cast<uint32_t>(positionFixRules.size()));
    for (size_t k = 0; ok && k < positionFixRules.size(); ++k) {
        const SPositionFixRule& rule = positionFixRules[k];
        ok = putWords(file, {static_cast<uint32_t>(rule.first), static_cast<uint32_t>(rule.second),
                             std::bit_cast<uint32_t>(rule.dx)});
    }
    SStateRecord::end(file, start);
    return ok ? 1 : 0;
}

bool CText::readRecordFields(CFile& file, uint32_t endPosition)
{
    bool ok = getShake(file, shake) && getGlyphs(file, bodyGlyphs) && getGlyphs(file, rubyGlyphs);
    if (ok) {
        // The histories' own outcome does not decide the load's.
        blur[0].deserialize(file);
        blur[1].deserialize(file);
        blurDirty = 1;
        uint32_t count = 0;
        ok = get(file, count);
        // Never more rules than the record's bytes can hold.
        const uint32_t position = file.getPosition();
        const uint32_t limit = std::min(endPosition, file.getSize());
        ok = ok && position <= limit && count <= (limit - position) / kRuleBytes;
        if (ok) positionFixRules.resize(count);
        for (uint32_t k = 0; ok && k < count; ++k) {
            uint32_t first = 0, second = 0, dx = 0;
            ok = getWords(file, {&first, &second, &dx});
            if (ok)
                positionFixRules[k] = {static_cast<int32_t>(first), static_cast<int32_t>(second),
                                       std::bit_cast<float>(dx)};
        }
    }
    // The glyphs stand where the record put them from the next draw on.
    finishLayout();
    layoutDirty = instancesDirty = 1;
    return ok;
}

// A record of a few hundred glyphs is thousands of small fields: built in
// memory, it reaches the file in one write.
int CText::serialize(CFile& file)
{
    CFile record;
    record.openBuffer(file.getPosition());
    const int result = writeRecordFields(record);
    const std::vector<uint8_t>& bytes = record.bufferBytes();
    const auto count = static_cast<uint32_t>(bytes.size());
    if (file.write(bytes.data(), count) != count) return 0;
    return result;
}

// After the end word, the rest of the record comes in one read (never more
// than the file holds) and is read from memory; the stream ends at the
// record's end either way.
int CText::deserialize(CFile& file)
{
    const uint32_t endPosition = SStateRecord::open(file);
    if (endPosition == 0) return 0;
    CFile record;
    SStateRecord::readRest(file, endPosition, record);
    const bool ok = readRecordFields(record, endPosition);
    return SStateRecord::close(file, endPosition, !ok);
}

}  // namespace Vaskel
