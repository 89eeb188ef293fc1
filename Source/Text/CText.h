#pragma once
// CText: the engine's renderable text. One marked-up UTF-8 string is laid
// out into glyph records (body glyphs and the ruby readings above them),
// each with its own tweens; a typing animation reveals them one after the
// other. The pictures of the distinct glyphs are packed into an atlas
// texture of the text's own, from which two sprite objects draw: one for the
// body glyphs, one for the ruby glyphs. A shadow or outline is stamped into
// a pass texture shared by every text of one target size and drawn once per
// batch of texts with equal batch keys.
//
// Units: pen and positions in pixels from the field's top-left corner, y
// down; glyph corners relative to the field centre, y up; typing alphas in
// 0..255 (negative before a glyph's turn); durations in milliseconds.
//
// Operations are spread over seven source files: CText.cpp (object, clear,
// render target, field and spacing, time scale, glyph and font lookup),
// CTextLayout.cpp (markup parse and layout), CTextAtlas.cpp (packing and
// repaint), CTextDrawing.cpp (update, build and draw), CTextEffects.cpp
// (the effects and tweens scripts start), CTextAttachments.cpp (mask,
// displacement map and dither) and CTextState.cpp (the save-game record).
// Main thread only.
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "App/CRenderingTaskObject.h"
#include "Sprite/CTextureWacher.h"
#include "Sprite/SBlurHistory.h"
#include "Text/SAtlasEntry.h"
#include "Text/SPositionFixRule.h"
#include "Text/STextGlyph.h"
#include "Tween/CBezier.h"
#include "Tween/CTimedNouniformSpline.h"
#include "Tween/CTweenValue.h"
#include "Vurne/Matrix4x4.h"
#include "Vurne/Vector2D.h"
#include "Vurne/Vector3D.h"
#include "Vurne/Vector4D.h"

namespace Vurne {
class ISpriteObject;
class ITexture;
}  // namespace Vurne

namespace Vaskel {

class CEffectShake;
class CFile;
class CFont;
class CSpriteDisplacementMap;
class CSpriteMask;
struct STextToken;

class CText : public CRenderingTaskObject {
public:
    // A text in the body font of that pool name over a field of the given
    // size (the screen size, as the factory passes it).
    CText(const std::string& fontName, int screenWidth, int screenHeight);
    ~CText() override;

    // Frame, task-object and drawing operations.
    int updateWorldMatrix() override;
    Vurne::Vector2D getSize() override;
    int update() override;
    void setRenderTarget(IRenderTarget* target) override;
    int render() override;
    int prepareRender() override;
    int beginBatch(BatchBuffer& batch) override;
    int addToBatch(BatchBuffer& batch) override;
    int flushBatch(BatchBuffer& batch) override;
    bool isBatchable() override { return shadowType != 0; }
    std::string getBatchKey() override;

    // The text's own operations (the layout variants replace some of them).
    // Lays out markup; create mode for a non-empty string, else a relayout
    // of the stored text. 0, or -1 (a missing font clears the text).
    virtual int parse(const std::string& markup);
    // Repaints the atlas from the font pages when it was rebuilt or lost.
    virtual int redraw();
    // Applies the position-fix rules to the glyph corner offsets.
    virtual int adjustLayout();
    // Replaces the text with markup: 0, or -1 for an empty or failed text.
    virtual int setText(const std::string& markup);
    // Appends markup to the text: 0, or -1 (nothing is appended).
    virtual int print(const std::string& markup);
    // Drops the glyphs and the stored text; settings, fonts and atlas stay.
    virtual int clear();

    // Layout settings; each re-lays out a non-empty text.
    void setField(int width, int height, int type);
    void setPitchSpace(int full, int half);
    void setRowSpace(int space);
    void setRubyOffset(int offset);
    void setRubyMarginRate(float rate);
    // Adds, replaces or (dx 0 on an existing pair) removes a rule; it takes
    // effect at the next layout.
    void addPositionFixRule(int first, int second, float dx);
    Vurne::Vector2D getTextSize() const;

    // Packs the distinct glyph pictures into the atlas and finishes the layout.
    int buildAtlas();
    // adjustLayout, then the glyph corners.
    void finishLayout();
    void buildInstances();
    void setInstanceCapacity();
    // The rate of every tween the text runs.
    void setTimeScale(float rate);

    // Per-glyph effects on body glyphs (Character) and ruby glyphs (Ruby);
    // an index out of range does nothing.
    void fadeCharacter(int index, float alpha, unsigned durationMs, int easing);
    void moveCharacter(int index, float x, float y, unsigned durationMs, int easing);
    void scaleCharacter(int index, float x, float y, unsigned durationMs, int easing);
    void rotateCharacter(int index, const Vurne::Vector3D& angles, unsigned durationMs, int easing);
    void shakeCharacter(int index, const Vurne::Vector3D& from, const Vurne::Vector3D& to, unsigned periodMs,
                        int mode, unsigned durationMs, int easing, int swingEasing);
    void randomShakeCharacter(int index, const Vurne::Vector3D& from, const Vurne::Vector3D& to,
                              unsigned periodMs, int mode, unsigned durationMs, int easing, int swingEasing,
                              uint32_t seed);
    void setCharacterColor(int index, int corner, const Vurne::Vector3D& colour, unsigned durationMs,
                           int easing);
    void fadeRuby(int index, float alpha, unsigned durationMs, int easing);
    void moveRuby(int index, float x, float y, unsigned durationMs, int easing);
    void scaleRuby(int index, float x, float y, unsigned durationMs, int easing);
    void rotateRuby(int index, const Vurne::Vector3D& angles, unsigned durationMs, int easing);
    void shakeRuby(int index, const Vurne::Vector3D& from, const Vurne::Vector3D& to, unsigned periodMs,
                   int mode, unsigned durationMs, int easing, int swingEasing);
    void randomShakeRuby(int index, const Vurne::Vector3D& from, const Vurne::Vector3D& to, unsigned periodMs,
                         int mode, unsigned durationMs, int easing, int swingEasing, uint32_t seed);
    void setRubyColor(int index, int corner, const Vurne::Vector3D& colour, unsigned durationMs, int easing);

    // Text-level effects.
    void shakeText(const Vurne::Vector3D& from, const Vurne::Vector3D& to, unsigned periodMs, int mode,
                   unsigned durationMs, int easing, int swingEasing);
    void randomShakeText(const Vurne::Vector3D& from, const Vurne::Vector3D& to, unsigned periodMs, int mode,
                         unsigned durationMs, int easing, int swingEasing);
    void setFontColor(int corner, const Vurne::Vector3D& colour, unsigned durationMs, int easing);
    void setShadowColor(int corner, const Vurne::Vector3D& colour, unsigned durationMs, int easing);
    // Red, green, blue and the fade (font) or stamp weight (shadow); zeros
    // for a corner outside 0..3.
    Vurne::Vector4D getFontColor(int corner) const;
    Vurne::Vector4D getShadowColor(int corner) const;
    void setColorTimer(int corner, float ms);
    void setShadow(int type, int size, float alpha, float scale);
    void setBlur(int enabled, int count, unsigned intervalMs, float alpha, int fadeOrder, int fadeFlag);
    void setBlendMode(int mode);
    void pushAll();
    void setTypingSpeed(float speed);
    void setTypingTimer(float ms);
    void resetSpline();
    void beginSpline(unsigned durationMs, int easing);
    void setSplineTimer(float ms);
    void setBezierTimer(float ms);
    // x, y, width, height of a glyph in pixels of the field; zeros out of range.
    Vurne::Vector4D getCharacterRect(int index);
    Vurne::Vector4D getRubyRect(int index);

    // Transition, attachments and dither.
    // Loads the transition mask (a file or "suf://" surface name; empty
    // drops it) and watches a surface mask so that it is dropped with it.
    void loadTransitionMask(const std::string& name);
    void startTransition(float from, float to, unsigned durationMs, int easing, float vague);
    // Null detaches; the text keeps one reference.
    void setMask(CSpriteMask* newMask);
    void setDisplacementMap(CSpriteDisplacementMap* map);
    // Without a loadable name the device's default pattern is used.
    void setDither(int enabled, int width, int height, const std::string& name);

    // The per-glyph state a save game keeps (positions, reveal, effects,
    // shakes, afterimages, position-fix rules), as one state record. The
    // text must have been laid out again before deserialize. 1, or 0; a
    // failed load leaves the stream at the end of the record.
    int serialize(CFile& file);
    int deserialize(CFile& file);
    // The record field by field, straight on the stream: serialize and
    // deserialize run them over the record's bytes in memory. The reader
    // takes over after the end word and answers whether every field loaded.
    int writeRecordFields(CFile& file);
    bool readRecordFields(CFile& file, uint32_t endPosition);
    static int writeGlyphRecord(CFile& file, const STextGlyph& glyph);
    static int readGlyphRecord(CFile& file, STextGlyph& glyph);
    static int writeTween2D(CFile& file, const CTweenValue2D& tween);
    static int readTween2D(CFile& file, CTweenValue2D& tween);

    // Body or ruby glyph by index; null out of range.
    STextGlyph* bodyGlyph(int index);
    STextGlyph* rubyGlyph(int index);

    std::string fontName;
    std::string rubyFontName;
    std::string text;
    int32_t typingDone = 0;
    int32_t typingRunning = 0;
    int32_t lastPosition[2] = {0, 0};
    int32_t penX = 0, penY = 0;
    int32_t lineHeight = 0;
    int32_t fieldWidth = 0, fieldHeight = 0;
    int32_t fieldType = 0;
    int32_t pitchFull = 0;
    int32_t pitchHalf = 0;
    int32_t rubyOffset = 0;
    float rubyMarginRate = 0.0f;
    int32_t rowSpace = 0;
    int32_t lineCount = 1;
    float typingSpeed = 0.29511747f;  // bits 0x3E9719A3
    float typingRateSlow = 5.3125f;
    float typingRateFast = 212.5f;
    float timeScale = 1.0f;
    CTweenValue3D fontColorTweens[4];
    uint32_t fontColor[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    int32_t textWidth = 0, textHeight = 0;
    float center[2] = {0.0f, 0.0f};
    Vurne::Vector2D pivot;
    CSpriteMask* mask = nullptr;
    CTweenValue1D fadeTween;
    CTweenValue2D moveTween;
    CTweenValue2D scaleTween;
    CTweenValue3D rotateTween;
    CTweenValue1D transitionTween;
    std::string transitionName;
    CTextureWacher::ICallback* transitionCallback = nullptr;
    Vurne::ITexture* transitionMask = nullptr;
    float transitionVague = 0.0f;
    CTweenValue1D typingTween;
    CBezier<Vurne::Vector3D> bezier;
    CTimedNouniformSpline<Vurne::Vector3D> spline;
    int32_t lineStart = 0;
    int32_t prevWide = 0;
    int32_t columnWidth = 0;  // the vertical layout: widest glyph of the current column
    std::string ditherName;
    int32_t ditherWidth = 0, ditherHeight = 0;
    int32_t ditherEnabled = 0;
    SBlurHistory blur[2];  // [0] body glyphs, [1] ruby glyphs
    int32_t blurMode = 0;
    int32_t typingThreshold = -1;
    int32_t smallKanaRun = 0;
    int32_t prevChar = 0;
    std::deque<STextGlyph> glyphs;  // records never move once made
    Vurne::ISpriteObject* bodySprite = nullptr;
    Vurne::ISpriteObject* rubySprite = nullptr;
    int32_t bodyGlyphCount = 0, rubyGlyphCount = 0;
    float drawnBounds[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::vector<Vurne::Vector4D> glyphRects;  // x, y, width, height per drawn glyph
    int32_t glyphRectCount = 0;
    std::vector<STextGlyph*> bodyGlyphs;
    std::vector<STextGlyph*> rubyGlyphs;
    int32_t atlasDirty = 0;
    Vurne::ITexture* atlas = nullptr;
    std::unordered_map<uint32_t, SAtlasEntry> atlasMap;
    int32_t blendMode = 1;
    int32_t shadowType = 0;
    CTweenValue3D shadowColorTweens[4];
    uint32_t shadowColor[4] = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
    float shadowWeight = 1.0f;
    std::vector<Vurne::Vector2D> shadowOffsets;
    float shadowScale = 1.0f;
    float rubyShadowWeight = 1.0f;
    std::vector<Vurne::Vector2D> rubyShadowOffsets;
    int32_t shadowParamsDirty = 1;
    Vurne::ITexture* shadowTexture = nullptr;
    Vurne::ISpriteObject* shadowSprite = nullptr;
    float shadowAlpha = 0.0f;
    float shadingPower = 0.0f;
    int32_t shadingLevel = 0;
    float shadingDensity = 0.0f;
    int32_t linearFilter = 0;
    int32_t lastBuildDirty = 1;
    int32_t layoutDirty = 1;
    int32_t fontColorDirty = 0;
    int32_t shadowColorDirty = 0;
    int32_t instancesDirty = 0;
    int32_t transitionDirty = 0;
    int32_t blurDirty = 0;
    CSpriteDisplacementMap* displacementMap = nullptr;
    Vurne::Matrix4x4 fieldMatrix;
    Vurne::Vector4D fieldCorners[4];
    CEffectShake* shake = nullptr;
    std::vector<SPositionFixRule> positionFixRules;

    // The atlas key of a glyph: its code, bit 31 for pictures of the ruby
    // font, bit 30 for the italic variant.
    static uint32_t glyphKey(const STextGlyph& glyph);

protected:
    // The working state of one parse call.
    struct SLayoutPass;

    // The pool font of that name, or null.
    static CFont* findFont(const std::string& name);
    void layOutToken(SLayoutPass& pass, const STextToken& token);
    void layOutCharacter(SLayoutPass& pass, const std::u16string& units, size_t& k);
    void startNewLine(SLayoutPass& pass);
    void breakLine(SLayoutPass& pass);
    bool finishCentredSegment(SLayoutPass& pass);
    void finishCentredSegmentTwice(SLayoutPass& pass);
    void placeRuby(SLayoutPass& pass);
    STextGlyph& makeGlyph(CFont& font, uint16_t code, int variant, bool ruby);
    void startTyping();
    // The end of every layout's parse: new text gets its atlas and starts
    // typing; a re-layout of the text shown only moves its glyphs.
    void finishParse(bool created);
    // The pitch before a character that does not begin a line: the full
    // pitch between two characters above U+00FF, else the half pitch.
    int32_t pitchBefore(int32_t code) const
    {
        return (code & 0xFF00) != 0 && prevWide != 0 ? pitchFull : pitchHalf;
    }
    // The rate the typing speed selects: alpha per 1/60 s.
    float typingRate(float speed) const;
    // The effective render target's texture size, else the screen size.
    void targetSize(float& width, float& height);
    void submitHistories();
    // Releases the per-glyph shakes.
    void releaseGlyphShakes();
    // Marks a glyph whose effect started.
    void markGlyph(STextGlyph& glyph, int32_t STextGlyph::*flag);
    void startGlyphShake(STextGlyph* glyph, CEffectShake* shake, const Vurne::Vector3D& from,
                         const Vurne::Vector3D& to, unsigned periodMs, int mode, unsigned durationMs,
                         int easing, int swingEasing);
    void setGlyphColor(STextGlyph* glyph, int corner, const Vurne::Vector3D& colour, unsigned durationMs,
                       int easing);
    // The move value from a path point.
    void moveToPathPoint(const Vurne::Vector3D& point);
};

}  // namespace Vaskel
