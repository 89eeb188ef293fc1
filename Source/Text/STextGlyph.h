#pragma once
// STextGlyph: one laid-out character of a text, body or ruby: where its
// picture is in its font page and in the text's atlas, where the layout put
// it, its reveal state, its own tweens and effects, and the quad instance
// built for it last. Copies share the shake effect (only the text that owns
// the record releases it) and take their own reference on the page.
#include <cstdint>

#include "Sprite/SDrawInstance.h"
#include "Text/CTexturePageRef.h"
#include "Tween/CTweenValue.h"
#include "Vurne/Matrix4x4.h"
#include "Vurne/Vector2D.h"
#include "Vurne/Vector4D.h"

namespace Vaskel {

class CEffectShake;

struct STextGlyph {
    CTexturePageRef texture;  // font page holding the picture; may be empty
    int32_t srcX = 0, srcY = 0, width = 0, height = 0;
    Vurne::Vector2D position;   // picture's top-left in the field, pixels, y down
    float typingAlpha = 0.0f;   // reveal alpha of the last build (0..255 and below)
    float typingOffset = 0.0f;  // reveal alpha at progress 0
    int32_t code = 0;           // UTF-16 code unit
    int32_t atlasX = 0, atlasY = 0, atlasWidth = 0, atlasHeight = 0;
    int32_t isRuby = 0;
    int32_t variant = 0;  // 1 inside <I>
    int32_t small = 0;    // a body glyph drawn from the ruby font
    int32_t rightSpace = 0;
    int32_t leftSpace = 0;
    int32_t dirty = 0;  // the instance must be rebuilt
    int32_t fadeOn = 0;
    CTweenValue1D fadeTween;
    int32_t moveOn = 0;
    CTweenValue2D moveTween;
    int32_t scaleOn = 0;
    CTweenValue2D scaleTween;
    int32_t rotateOn = 0;
    CTweenValue3D rotateTween;
    int32_t colorOn = 0;  // the glyph's own corner colours instead of the text's
    CTweenValue3D colorTweens[4];
    uint32_t colors[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    CEffectShake* shake = nullptr;  // owned by the text's record; shared by copies
    Vurne::Vector4D cornerOffsets[4];
    Vurne::Matrix4x4 matrix;
    SDrawInstance instance;
    Vurne::Vector2D pivot;       // glyph centre relative to the field centre, y down
    Vurne::Vector4D corners[4];  // picture corners relative to the field centre, y up
    int32_t drawIndex = -1;      // place among the glyphs drawn last; -1: not drawn

    // Every tween at rest at its neutral value, colours white, flags clear.
    void resetEffects();
};

}  // namespace Vaskel
