/*
 * Builds and tears down the objects a text owns, resets its layout state and stores the settings
 * the layout reads. The spacing and field setters share one path: store the value, then call parse
 * with an empty string so that stored text is laid out again. Glyph records live in one deque, and
 * the body and ruby lists point into it, so all three are emptied together. The device and the
 * font pool are reached through the application object; without a device, the sprites and the
 * shadow surface stay null.
 */
#include "Text/CText.h"

#include <cmath>

#include "App/CApp.h"
#include "Sprite/CSpriteDisplacementMap.h"
#include "Sprite/CSpriteMask.h"
#include "Sprite/CSpriteRenderTarget.h"
#include "Text/CFont.h"
#include "Text/CFontPool.h"
#include "Text/TextNumbers.h"
#include "Tween/CEffectShake.h"
#include "Vurne/IDrawObject.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ISpriteObject.h"
#include "Vurne/ITexture.h"

namespace Vaskel {

namespace {

Vurne::IRenderDevice* renderDevice()
{
    CApp* app = CApp::instance;
    return app ? app->renderDevice : nullptr;
}

// Takes the pointer by reference and nulls it, so a second call on the same member does nothing.
template <class T>
void releaseObject(T*& object)
{
    if (object) {
        object->release();
        object = nullptr;
    }
}

const Vurne::Vector3D kWhite(1.0f, 1.0f, 1.0f);
const Vurne::Vector3D kZero3(0.0f, 0.0f, 0.0f);

}  // namespace

void STextGlyph::resetEffects()
{
    // Equal start and end values with zero duration hold each tween at its neutral value: 1 for
    // fade and scale, 0 for move and rotation, white for the corners.
    fadeTween.start(1.0f, 1.0f, 0u, 0);
    moveTween.start(Vurne::Vector2D(0.0f, 0.0f), Vurne::Vector2D(0.0f, 0.0f), 0u, 0);
    scaleTween.start(Vurne::Vector2D(1.0f, 1.0f), Vurne::Vector2D(1.0f, 1.0f), 0u, 0);
    rotateTween.start(kZero3, kZero3, 0u, 0);
    for (int corner = 0; corner < 4; ++corner) {
        colorTweens[corner].start(kWhite, kWhite, 0u, 0);
        colors[corner] = 0xFFFFFFFFu;
    }
    colorOn = fadeOn = moveOn = scaleOn = rotateOn = dirty = 0;
    // Only forgets the pointer. A shake still held here has to be released first, as
    // releaseGlyphShakes does.
    shake = nullptr;
    drawIndex = -1;
}

CText::CText(const std::string& bodyFontName, int screenWidth, int screenHeight)
    : fontName(bodyFontName), fieldWidth(screenWidth), fieldHeight(screenHeight)
{
    fadeTween.start(1.0f, 1.0f, 0u, 0);
    moveTween.start(Vurne::Vector2D(0.0f, 0.0f), Vurne::Vector2D(0.0f, 0.0f), 0u, 0);
    scaleTween.start(Vurne::Vector2D(1.0f, 1.0f), Vurne::Vector2D(1.0f, 1.0f), 0u, 0);
    rotateTween.start(kZero3, kZero3, 0u, 0);
    for (int corner = 0; corner < 4; ++corner) {
        shadowColorTweens[corner].start(kZero3, kZero3, 0u, 0);
        fontColorTweens[corner].start(kWhite, kWhite, 0u, 0);
    }
    if (Vurne::IRenderDevice* device = renderDevice()) {
        // The default texture fills in until buildAtlas hands both sprites the atlas. The local
        // reference is dropped once the sprites exist.
        Vurne::ITexture* white = device->GetDefaultTexture();
        bodySprite = device->CreateSpriteObject(white, 1, 1, 1);
        rubySprite = device->CreateSpriteObject(white, 1, 1, 1);
        Vurne::SafeRelease(white);
    }
    if (bodySprite) bodySprite->SetBlendMode(blendMode);
    if (rubySprite) rubySprite->SetBlendMode(blendMode);
    // Called for its side effect of creating the first shadow texture and sprite. During
    // construction this runs CText's own version, even for a derived layout.
    setRenderTarget(nullptr);
}

CText::~CText()
{
    CText::clear();
    // The callback is unregistered while the pointer is still valid; releaseObject below nulls it.
    if (CApp* app = CApp::instance; app && app->textureWacher && transitionCallback)
        app->textureWacher->removeCallback(transitionCallback);
    Vurne::SafeRelease(atlas);
    releaseObject(transitionCallback);
    Vurne::SafeRelease(transitionMask);
    releaseObject(mask);
    releaseObject(displacementMap);
    releaseObject(shake);
    Vurne::SafeRelease(shadowTexture);
    Vurne::SafeRelease(shadowSprite);
    Vurne::SafeRelease(bodySprite);
    Vurne::SafeRelease(rubySprite);
}

// The size of the field, not the extent of the laid-out text, which getTextSize gives.
Vurne::Vector2D CText::getSize()
{
    return {static_cast<float>(fieldWidth), static_cast<float>(fieldHeight)};
}

void CText::releaseGlyphShakes()
{
    for (STextGlyph* glyph : bodyGlyphs) releaseObject(glyph->shake);
    for (STextGlyph* glyph : rubyGlyphs) releaseObject(glyph->shake);
}

int CText::clear()
{
    text.clear();
    atlasDirty = 0;
    // Must come before the lists are emptied, because the shakes are reached through them, and the
    // lists go before the records they point to.
    releaseGlyphShakes();
    bodyGlyphs.clear();
    rubyGlyphs.clear();
    glyphs.clear();
    typingDone = 0;
    typingRunning = 0;
    lineStart = 0;
    penX = penY = lineHeight = columnWidth = 0;
    textWidth = textHeight = 0;
    lineCount = 1;
    // The fresh tween does not carry the text's rate, so timeScale is applied again; otherwise
    // typing after a clear would ignore an earlier setTimeScale.
    typingTween = CTweenValue1D();
    typingTween.m_rate = timeScale;
    prevWide = 0;
    return 0;
}

void CText::setRenderTarget(IRenderTarget* target)
{
    // Runs first because getRenderTarget is read below to find the effective target.
    CRenderingTaskObject::setRenderTarget(target);
    // The shadow surface covers the effective target: its rectangle, else
    // (a target whose rectangle was never set) its texture, else the screen.
    int rect[4] = {0, 0, 0, 0};
    CSpriteRenderTarget* effective = CSpriteRenderTarget::of(getRenderTarget());
    if (effective) effective->getRect(rect);
    // One side at or below zero replaces both: a rectangle of 640 by 0 takes width and height
    // alike from the texture or the screen.
    if (rect[2] <= 0 || rect[3] <= 0) {
        Vurne::ITexture* texture = effective ? effective->getTexture() : nullptr;
        CApp* app = CApp::instance;
        rect[2] = texture ? texture->GetSize()[0] : (app ? app->screenWidth : 0);
        rect[3] = texture ? texture->GetSize()[1] : (app ? app->screenHeight : 0);
    }
    // Released before the device check, so that without a device both members are null instead of
    // keeping the previous target's size.
    Vurne::SafeRelease(shadowTexture);
    Vurne::SafeRelease(shadowSprite);
    Vurne::IRenderDevice* device = renderDevice();
    if (!device) return;
    shadowTexture = device->CreatePassRenderTexture(0, rect[2], rect[3], 2, 0, 0, 0);
    shadowSprite = device->CreateSpriteObject(shadowTexture, 6, 1, 1);
    if (shadowSprite) {
        shadowSprite->SetBlendMode(blendMode);
        shadowParamsDirty = 1;
    }
}

// Sizes and spacing far beyond any texture are brought inside the
// coordinate bound, where the layouts' pen arithmetic cannot overflow;
// nothing that can be seen changes.
void CText::setField(int width, int height, int type)
{
    fieldWidth = boundedCoordinate(width);
    fieldHeight = boundedCoordinate(height);
    fieldType = type;
    if (!text.empty()) parse(std::string());
}

void CText::setPitchSpace(int full, int half)
{
    pitchFull = boundedCoordinate(full);
    pitchHalf = boundedCoordinate(half);
    if (!text.empty()) parse(std::string());
}

void CText::setRowSpace(int space)
{
    rowSpace = boundedCoordinate(space);
    if (!text.empty()) parse(std::string());
}

void CText::setRubyOffset(int offset)
{
    rubyOffset = offset;
    if (!text.empty()) parse(std::string());
}

void CText::setRubyMarginRate(float rate)
{
    rubyMarginRate = rate;
    if (!text.empty()) parse(std::string());
}

void CText::addPositionFixRule(int first, int second, float dx)
{
    for (auto rule = positionFixRules.begin(); rule != positionFixRules.end(); ++rule) {
        if (rule->first != first || rule->second != second) continue;
        // At most one rule matches a pair, since a new one is added only when none does. Erasing
        // invalidates the iterator, so the loop is left at once.
        if (dx == 0.0f)
            positionFixRules.erase(rule);
        else
            rule->dx = dx;
        return;
    }
    positionFixRules.push_back({first, second, dx});
}

Vurne::Vector2D CText::getTextSize() const
{
    return {static_cast<float>(textWidth), static_cast<float>(textHeight)};
}

void CText::setTimeScale(float rate)
{
    // Kept as well as applied, because clear reads it for the new typing tween.
    timeScale = rate;
    fadeTween.m_rate = rate;
    moveTween.m_rate = rate;
    scaleTween.m_rate = rate;
    rotateTween.m_rate = rate;
    transitionTween.m_rate = rate;
    bezier.m_progress.m_rate = rate;
    typingTween.m_rate = rate;
    if (shake) shake->setRate(rate);
    for (CTweenValue3D& tween : fontColorTweens) tween.m_rate = rate;
    auto scaleGlyph = [rate](STextGlyph& glyph) {
        glyph.moveTween.m_rate = rate;
        glyph.fadeTween.m_rate = rate;
        glyph.scaleTween.m_rate = rate;
        glyph.rotateTween.m_rate = rate;
        if (glyph.shake) glyph.shake->setRate(rate);
        for (CTweenValue3D& tween : glyph.colorTweens) tween.m_rate = rate;
    };
    for (STextGlyph* glyph : bodyGlyphs) scaleGlyph(*glyph);
    for (STextGlyph* glyph : rubyGlyphs) scaleGlyph(*glyph);
}

STextGlyph* CText::bodyGlyph(int index)
{
    // The pointer leads into the glyph deque and is valid only until clear empties it.
    return index >= 0 && static_cast<size_t>(index) < bodyGlyphs.size()
               ? bodyGlyphs[static_cast<size_t>(index)]
               : nullptr;
}

STextGlyph* CText::rubyGlyph(int index)
{
    return index >= 0 && static_cast<size_t>(index) < rubyGlyphs.size()
               ? rubyGlyphs[static_cast<size_t>(index)]
               : nullptr;
}

uint32_t CText::glyphKey(const STextGlyph& glyph)
{
    // The mask keeps the code out of the flag bits. Code 0x3042 gives 0x00003042 as an upright
    // body glyph, 0x40003042 in italic and 0xC0003042 as italic ruby, so buildAtlas packs a
    // separate picture for each.
    uint32_t key = static_cast<uint32_t>(glyph.code) & 0xFFFFu;
    if (glyph.isRuby != 0 || glyph.small != 0) key |= 0x80000000u;
    if (glyph.variant != 0) key |= 0x40000000u;
    return key;
}

CFont* CText::findFont(const std::string& name)
{
    CApp* app = CApp::instance;
    return app && app->fontPool ? app->fontPool->findFont(name) : nullptr;
}

}  // namespace Vaskel
