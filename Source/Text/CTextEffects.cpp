// CText: the effects scripts start. Most only start a tween and raise a
// dirty flag; the frame work is done by update and the build.
#include <algorithm>
#include <cmath>

#include "App/CApp.h"
#include "Sprite/CSpriteDisplacementMap.h"
#include "Sprite/CSpriteMask.h"
#include "Text/CFont.h"
#include "Text/CText.h"
#include "Text/TextNumbers.h"
#include "Tween/CEffectRandomShake.h"
#include "Tween/CEffectShake.h"
#include "Vurne/IMaskObject.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ISpriteObject.h"
#include "Vurne/ITexture.h"

namespace Vaskel {

namespace {

// NaN fails the first comparison and becomes 0, so the cast stays in range. The result is
// truncated: 0.5 gives 127.
uint32_t colourByte(float component)
{
    const float clamped = component > 0.0f ? (component < 1.0f ? component : 1.0f) : 0.0f;
    return static_cast<uint32_t>(clamped * 255.0f);
}

// Replaces the three low bytes, red lowest, and keeps the alpha byte: (0, 1, 0) over 0x80FFFFFF
// gives 0x8000FF00.
void writeRgb(uint32_t& packed, const Vurne::Vector3D& colour)
{
    packed = (packed & 0xFF000000u) | colourByte(colour.x) | (colourByte(colour.y) << 8) |
             (colourByte(colour.z) << 16);
}

// The corners a colour operation addresses: all four below 0, one for 0..3,
// none above.
template <class Fn>
void forCorners(int corner, Fn fn)
{
    // Callers may index four-element arrays with k without a check of their own, because fn sees
    // nothing outside 0 to 3.
    if (corner < 0) {
        for (int k = 0; k < 4; ++k) fn(k);
    } else if (corner < 4) {
        fn(corner);
    }
}

// Offsets of an outline of radius r around the glyphs, and their weight.
void outlineOffsets(float size, CFont* font, std::vector<Vurne::Vector2D>& offsets, float& weight)
{
    // Without a font the offsets and the weight stay as the caller set them.
    if (!font) return;
    int maxWidth = 0;
    int maxHeight = 0;
    font->getMaxGlyphSize(maxWidth, maxHeight);
    float r = size;
    const float largest = static_cast<float>(maxHeight) * 0.15f;
    if (r < 1.0f)
        r = 1.0f;
    else if (r > largest)
        r = largest;
    // A very small font can push r below 1 through the upper limit, so the floor is raised to 1 to
    // avoid dividing by zero. For a size of 10 and a glyph height of 40, r is limited to 6: n is
    // 6, the weight 1/6, and 48 points lie 7.5 degrees apart, one full turn.
    const int n = std::max(static_cast<int>(std::floor(r)), 1);
    weight = 1.0f / static_cast<float>(n);
    Vurne::Vector3D point(-r, 0.0f, 0.0f);
    for (int k = 0; k < 8 * n; ++k) {
        offsets.emplace_back(point.x, point.y);
        point.RotationZ(45.0f / static_cast<float>(n));
    }
}

}  // namespace

// Switches an effect on. Without the flag, update would skip the glyph's tween; dirty has the
// glyph's matrix rebuilt, and instancesDirty forces a full build even if the tween ends at once.
void CText::markGlyph(STextGlyph& glyph, int32_t STextGlyph::*flag)
{
    glyph.*flag = 1;
    glyph.dirty = 1;
    instancesDirty = 1;
}

// Starts from the current value, so a fade interrupted by another continues without a jump. An
// index without a glyph is ignored. The build multiplies this fade with the reveal alpha, so a
// glyph not yet revealed stays hidden.
void CText::fadeCharacter(int index, float alpha, unsigned durationMs, int easing)
{
    STextGlyph* glyph = bodyGlyph(index);
    if (!glyph) return;
    glyph->fadeTween.start(glyph->fadeTween.m_value, alpha, durationMs, easing);
    glyph->fadeTween.m_rate = timeScale;
    markGlyph(*glyph, &STextGlyph::fadeOn);
}

// Same as fadeCharacter, with the index counted among the ruby glyphs.
void CText::fadeRuby(int index, float alpha, unsigned durationMs, int easing)
{
    STextGlyph* glyph = rubyGlyph(index);
    if (!glyph) return;
    glyph->fadeTween.start(glyph->fadeTween.m_value, alpha, durationMs, easing);
    glyph->fadeTween.m_rate = timeScale;
    markGlyph(*glyph, &STextGlyph::fadeOn);
}

// The target is an offset from the glyph's laid-out place and not a position in the text: (0, 0)
// brings the glyph home.
void CText::moveCharacter(int index, float x, float y, unsigned durationMs, int easing)
{
    STextGlyph* glyph = bodyGlyph(index);
    if (!glyph) return;
    glyph->moveTween.start(glyph->moveTween.m_value, Vurne::Vector2D(x, y), durationMs, easing);
    glyph->moveTween.m_rate = timeScale;
    markGlyph(*glyph, &STextGlyph::moveOn);
}

// Moves a ruby glyph relative to its own place; the body glyph beneath it is not affected.
void CText::moveRuby(int index, float x, float y, unsigned durationMs, int easing)
{
    STextGlyph* glyph = rubyGlyph(index);
    if (!glyph) return;
    glyph->moveTween.start(glyph->moveTween.m_value, Vurne::Vector2D(x, y), durationMs, easing);
    glyph->moveTween.m_rate = timeScale;
    markGlyph(*glyph, &STextGlyph::moveOn);
}

// The build scales about the glyph's pivot, before the move offset is added, so scaling does not
// change the distance moved.
void CText::scaleCharacter(int index, float x, float y, unsigned durationMs, int easing)
{
    STextGlyph* glyph = bodyGlyph(index);
    if (!glyph) return;
    glyph->scaleTween.start(glyph->scaleTween.m_value, Vurne::Vector2D(x, y), durationMs, easing);
    glyph->scaleTween.m_rate = timeScale;
    markGlyph(*glyph, &STextGlyph::scaleOn);
}

// The ruby's scale is separate from the body glyph's; both are multiplied by the text's scale
// through the world matrix.
void CText::scaleRuby(int index, float x, float y, unsigned durationMs, int easing)
{
    STextGlyph* glyph = rubyGlyph(index);
    if (!glyph) return;
    glyph->scaleTween.start(glyph->scaleTween.m_value, Vurne::Vector2D(x, y), durationMs, easing);
    glyph->scaleTween.m_rate = timeScale;
    markGlyph(*glyph, &STextGlyph::scaleOn);
}

// The build negates the three angles when it makes the matrix, so they are stored here just as
// given.
void CText::rotateCharacter(int index, const Vurne::Vector3D& angles, unsigned durationMs, int easing)
{
    STextGlyph* glyph = bodyGlyph(index);
    if (!glyph) return;
    glyph->rotateTween.start(glyph->rotateTween.m_value, angles, durationMs, easing);
    glyph->rotateTween.m_rate = timeScale;
    markGlyph(*glyph, &STextGlyph::rotateOn);
}

// Like the other glyph effects, it takes up the text's timeScale when it starts.
void CText::rotateRuby(int index, const Vurne::Vector3D& angles, unsigned durationMs, int easing)
{
    STextGlyph* glyph = rubyGlyph(index);
    if (!glyph) return;
    glyph->rotateTween.start(glyph->rotateTween.m_value, angles, durationMs, easing);
    glyph->rotateTween.m_rate = timeScale;
    markGlyph(*glyph, &STextGlyph::rotateOn);
}

// Takes over the caller's reference to the effect and releases the shake it replaces; neither
// glyph nor effect may be null. No flag is raised, because update marks a glyph dirty on each
// frame in which a shake is attached.
void CText::startGlyphShake(STextGlyph* glyph, CEffectShake* effect, const Vurne::Vector3D& from,
                            const Vurne::Vector3D& to, unsigned periodMs, int mode, unsigned durationMs,
                            int easing, int swingEasing)
{
    if (glyph->shake) glyph->shake->release();
    glyph->shake = effect;
    effect->start(from, to, periodMs, mode, durationMs, easing, swingEasing);
    effect->setRate(timeScale);
}

void CText::shakeCharacter(int index, const Vurne::Vector3D& from, const Vurne::Vector3D& to,
                           unsigned periodMs, int mode, unsigned durationMs, int easing, int swingEasing)
{
    // The effect is created once the glyph is known to exist, as otherwise nobody would own it.
    if (STextGlyph* glyph = bodyGlyph(index))
        startGlyphShake(glyph, new CEffectShake(), from, to, periodMs, mode, durationMs, easing, swingEasing);
}

// Replaces a shake already running on this ruby glyph, even if that one is a random shake.
void CText::shakeRuby(int index, const Vurne::Vector3D& from, const Vurne::Vector3D& to, unsigned periodMs,
                      int mode, unsigned durationMs, int easing, int swingEasing)
{
    if (STextGlyph* glyph = rubyGlyph(index))
        startGlyphShake(glyph, new CEffectShake(), from, to, periodMs, mode, durationMs, easing, swingEasing);
}

// The random variant differs in the effect object; the ownership and timing rules of
// startGlyphShake hold for it as well.
void CText::randomShakeCharacter(int index, const Vurne::Vector3D& from, const Vurne::Vector3D& to,
                                 unsigned periodMs, int mode, unsigned durationMs, int easing,
                                 int swingEasing, uint32_t seed)
{
    STextGlyph* glyph = bodyGlyph(index);
    if (!glyph) return;
    auto* effect = new CEffectRandomShake();
    // Seeded before start, so the whole run works from the given seed.
    effect->m_random.Seed(seed);
    startGlyphShake(glyph, effect, from, to, periodMs, mode, durationMs, easing, swingEasing);
}

// Checks the glyph before creating the effect, for the same ownership reason as in shakeCharacter.
void CText::randomShakeRuby(int index, const Vurne::Vector3D& from, const Vurne::Vector3D& to,
                            unsigned periodMs, int mode, unsigned durationMs, int easing, int swingEasing,
                            uint32_t seed)
{
    STextGlyph* glyph = rubyGlyph(index);
    if (!glyph) return;
    auto* effect = new CEffectRandomShake();
    effect->m_random.Seed(seed);
    startGlyphShake(glyph, effect, from, to, periodMs, mode, durationMs, easing, swingEasing);
}

// Shared by body and ruby; a null glyph is accepted, so the callers pass their lookup result
// unchecked.
void CText::setGlyphColor(STextGlyph* glyph, int corner, const Vurne::Vector3D& colour, unsigned durationMs,
                          int easing)
{
    if (!glyph) return;
    forCorners(corner, [&](int k) {
        CTweenValue3D& tween = glyph->colorTweens[k];
        tween.start(tween.m_value, colour, durationMs, easing);
        tween.m_rate = timeScale;
        // A tween that is already over, as with a duration of 0, would report no change to update,
        // so its colour is written at once.
        if (tween.m_active == 0) writeRgb(glyph->colors[k], tween.m_scaledValue);
    });
    // From now on the build takes all four corners from the glyph's own colours instead of the
    // font colour, even if one corner was set.
    markGlyph(*glyph, &STextGlyph::colorOn);
}

void CText::setCharacterColor(int index, int corner, const Vurne::Vector3D& colour, unsigned durationMs,
                              int easing)
{
    setGlyphColor(bodyGlyph(index), corner, colour, durationMs, easing);
}

void CText::setRubyColor(int index, int corner, const Vurne::Vector3D& colour, unsigned durationMs,
                         int easing)
{
    setGlyphColor(rubyGlyph(index), corner, colour, durationMs, easing);
}

// Shakes the text as a whole: updateWorldMatrix adds this offset to the text's position, on top of
// the shakes of single glyphs.
void CText::shakeText(const Vurne::Vector3D& from, const Vurne::Vector3D& to, unsigned periodMs, int mode,
                      unsigned durationMs, int easing, int swingEasing)
{
    if (shake) shake->release();
    shake = new CEffectShake();
    shake->start(from, to, periodMs, mode, durationMs, easing, swingEasing);
    shake->setRate(timeScale);
}

// Shares the slot with shakeText, so starting either one ends the other.
void CText::randomShakeText(const Vurne::Vector3D& from, const Vurne::Vector3D& to, unsigned periodMs,
                            int mode, unsigned durationMs, int easing, int swingEasing)
{
    if (shake) shake->release();
    shake = new CEffectRandomShake();
    shake->start(from, to, periodMs, mode, durationMs, easing, swingEasing);
    shake->setRate(timeScale);
}

// Corners below 0 mean all four. The flag is raised in any case, so a colour with no duration
// reaches the packed values at the next prepareRender; during a longer change, update raises it
// again with each step.
void CText::setFontColor(int corner, const Vurne::Vector3D& colour, unsigned durationMs, int easing)
{
    if (corner >= 4) return;
    forCorners(corner, [&](int k) {
        fontColorTweens[k].start(fontColorTweens[k].m_value, colour, durationMs, easing);
    });
    fontColorDirty = 1;
    instancesDirty = 1;
}

void CText::setShadowColor(int corner, const Vurne::Vector3D& colour, unsigned durationMs, int easing)
{
    if (corner >= 4) return;
    forCorners(corner, [&](int k) {
        shadowColorTweens[k].start(shadowColorTweens[k].m_value, colour, durationMs, easing);
    });
    // A timed change gets its flag from update as the tween moves, so it is needed here just for
    // an immediate one.
    if (durationMs == 0) shadowColorDirty = 1;
}

// The fourth component is the text's fade, since the packed alpha byte plays no part in drawing. A
// corner outside 0 to 3 gives zeros.
Vurne::Vector4D CText::getFontColor(int corner) const
{
    if (corner < 0 || corner > 3) return {0.0f, 0.0f, 0.0f, 0.0f};
    const Vurne::Vector3D& c = fontColorTweens[corner].m_scaledValue;
    return {c.x, c.y, c.z, fadeTween.m_scaledValue};
}

// The fourth component is the weight of a single shadow copy, as derived by setShadow.
Vurne::Vector4D CText::getShadowColor(int corner) const
{
    if (corner < 0 || corner > 3) return {0.0f, 0.0f, 0.0f, 0.0f};
    const Vurne::Vector3D& c = shadowColorTweens[corner].m_scaledValue;
    return {c.x, c.y, c.z, shadowWeight};
}

void CText::setColorTimer(int corner, float ms)
{
    // The self-comparison fails for NaN, which then counts as 0.
    forCorners(corner, [&](int k) { fontColorTweens[k].setTimer(ms == ms ? ms : 0.0f); });
    fontColorDirty = 1;
}

// The type is a set of direction bits: 1 and 2 shift by minus or plus size in x, 4 and 8 likewise
// in y, and 15 means an outline. Bit 1 takes precedence over 2, and 4 over 8. Type 5 with size 2
// gives the single offset (-2, -2).
void CText::setShadow(int type, int size, float alpha, float scale)
{
    shadowType = type;
    const float s = static_cast<float>(size);
    shadowWeight = rubyShadowWeight = 1.0f;
    shadowOffsets.clear();
    rubyShadowOffsets.clear();
    shadowAlpha = alpha;
    shadowScale = scale;
    if (type == 15) {
        // Body and ruby may use fonts of different heights, so each gets its own radius limit,
        // offsets and weight.
        outlineOffsets(s, findFont(fontName), shadowOffsets, shadowWeight);
        outlineOffsets(s, findFont(rubyFontName), rubyShadowOffsets, rubyShadowWeight);
        return;
    }
    const float d = s;
    const float x = (type & 1) != 0 ? -d : ((type & 2) != 0 ? d : 0.0f);
    if ((type & 4) != 0)
        shadowOffsets.emplace_back(x, -d);
    else if ((type & 8) != 0)
        shadowOffsets.emplace_back(x, d);
    else if ((type & 3) != 0)
        shadowOffsets.emplace_back(x, 0.0f);
    // Outside the outline case the ruby uses the body's offset. The list stays empty when no
    // direction bit is set, and addToBatch then draws no copy.
    rubyShadowOffsets = shadowOffsets;
    rubyShadowWeight = shadowWeight;
}

// Old frames are thrown away, since they were recorded under the former settings. A negative count
// becomes 0 and an interval below 16 ms becomes 16. blurDirty makes prepareRender give the sprites
// the new capacity.
void CText::setBlur(int enabled, int count, unsigned intervalMs, float alpha, int fadeOrder, int fadeFlag)
{
    for (SBlurHistory& history : blur) {
        history.frames.clear();
        history.count =
            enabled != 0
                ? static_cast<uint32_t>(std::clamp(count, 0, static_cast<int>(SBlurHistory::kMaxLoadedCount)))
                : 0u;
        history.intervalMs = std::max(intervalMs, 16u);
        history.alpha = alpha;
        history.order = fadeOrder;
        history.fade = fadeFlag;
        // One entry more than the count, for the current frame.
        history.drawList.reserve(history.count + 1);
        history.mode = blurMode;
    }
    blurDirty = 1;
    instancesDirty = 1;
}

// blendMode is also part of getBatchKey, so the text's batch key changes with it.
void CText::setBlendMode(int mode)
{
    blendMode = mode;
    if (shadowSprite) shadowSprite->SetBlendMode(mode);
    if (bodySprite) bodySprite->SetBlendMode(mode);
    if (rubySprite) rubySprite->SetBlendMode(mode);
}

// Shows the whole text at once. typingDone makes the build take 255 for each glyph whatever the
// timer says, and moving the timer to the end keeps the tween in agreement with that.
void CText::pushAll()
{
    typingDone = 1;
    for (STextGlyph& glyph : glyphs) glyph.typingAlpha = 255.0f;
    instancesDirty = layoutDirty = 1;
    typingTween.setTimer(typingTween.m_duration);
}

// Changes the duration but keeps the share already revealed, so the text does not jump.
void CText::setTypingSpeed(float speed)
{
    typingSpeed = speed;
    const float rate = typingRate(speed);
    const float fraction =
        typingTween.m_duration > 0.0f ? typingTween.m_timer / typingTween.m_duration : 1.0f;
    // The progress grows by rate units per 16 ms. With rate 2 and an end of 510 the total is 8 *
    // 510 = 4080 ms, and a reveal that was a quarter done resumes at 1020. A rate of 0 gives no
    // duration, which ends the reveal.
    const float total = rate != 0.0f ? 16.0f / rate * typingTween.m_end : 0.0f;
    typingTween.m_duration = static_cast<float>(durationFromMs(total));
    const float timer = total * fraction;
    // Clamped to the stored duration, which can differ from total after its conversion.
    typingTween.setTimer(timer == timer ? std::clamp(timer, 0.0f, typingTween.m_duration) : 0.0f);
    if (typingTween.m_duration <= 0.0f) typingTween.m_active = 0;
}

// Raises both flags so that the next build takes in the new position for all glyphs.
void CText::setTypingTimer(float ms)
{
    typingTween.setTimer(ms == ms ? ms : 0.0f);
    instancesDirty = layoutDirty = 1;
}

// Writes both forms of the position, because updateWorldMatrix reads the scaled one and the
// unscaled one is the tween's own value. The point's z is ignored.
void CText::moveToPathPoint(const Vurne::Vector3D& point)
{
    moveTween.m_value = Vurne::Vector2D(point.x, point.y);
    moveTween.m_scaledValue = moveTween.m_value * moveTween.m_scale;
    instancesDirty = 1;
}

void CText::resetSpline()
{
    spline.reset();
}

// Puts the text on the start of the path at once instead of leaving it in its old place until the
// next update.
void CText::beginSpline(unsigned durationMs, int easing)
{
    spline.begin(durationMs, easing);
    moveToPathPoint(spline.m_value);
}

void CText::setSplineTimer(float ms)
{
    // The upper limit is kept at 0 or more, because std::clamp requires its bounds in order.
    const float clamped =
        ms == ms ? std::clamp(ms, 0.0f, std::max(spline.m_progress.m_duration, 0.0f)) : 0.0f;
    spline.setTimer(clamped);
    moveToPathPoint(spline.m_value);
}

void CText::setBezierTimer(float ms)
{
    bezier.m_progress.setTimer(ms == ms ? ms : 0.0f);
    // Setting the timer changes the progress alone; m_point has to be recomputed before it is
    // read.
    bezier.evaluate();
    moveToPathPoint(bezier.m_point);
}

// Gives the glyph's place without rotation, shake or parent. The scales multiply the size but not
// the position.
Vurne::Vector4D CText::getCharacterRect(int index)
{
    const STextGlyph* g = bodyGlyph(index);
    if (!g) return {0.0f, 0.0f, 0.0f, 0.0f};
    const Vurne::Vector2D S(scaleTween.m_scaledValue.x * g->scaleTween.m_scaledValue.x,
                            scaleTween.m_scaledValue.y * g->scaleTween.m_scaledValue.y);
    float height = static_cast<float>(g->height);
    // For a glyph marked small the font's greatest glyph height is used instead of its own; if the
    // font is not found the height is 0.
    if (g->small != 0) {
        int maxWidth = 0;
        int maxHeight = 0;
        if (CFont* font = findFont(fontName)) font->getMaxGlyphSize(maxWidth, maxHeight);
        height = static_cast<float>(maxHeight);
    }
    // The left space moves the start and shortens the width: left 2, width 20 and right 3 give 21,
    // and at a text scale of 1.5 and a glyph scale of 2 the result is 63.
    return {moveTween.m_scaledValue.x + g->position.x + g->moveTween.m_scaledValue.x +
                static_cast<float>(g->leftSpace),
            moveTween.m_scaledValue.y + g->position.y + g->moveTween.m_scaledValue.y,
            S.x * static_cast<float>(g->rightSpace + g->width - g->leftSpace), S.y * height};
}

// Unlike getCharacterRect it uses the plain glyph size, without side spaces or the font's height.
Vurne::Vector4D CText::getRubyRect(int index)
{
    const STextGlyph* g = rubyGlyph(index);
    if (!g) return {0.0f, 0.0f, 0.0f, 0.0f};
    const Vurne::Vector2D S(scaleTween.m_scaledValue.x * g->scaleTween.m_scaledValue.x,
                            scaleTween.m_scaledValue.y * g->scaleTween.m_scaledValue.y);
    return {moveTween.m_scaledValue.x + g->position.x + g->moveTween.m_scaledValue.x,
            moveTween.m_scaledValue.y + g->position.y + g->moveTween.m_scaledValue.y,
            S.x * static_cast<float>(g->width), S.y * static_cast<float>(g->height)};
}

}  // namespace Vaskel
