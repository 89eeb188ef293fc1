#pragma once
// IDrawObject: a list of quads drawn into the bound render target with one
// set of draw settings (blend mode, mask, rule-image transition, dither).
// Corners arrive in clip space (x, y, z, w) in the order top-left, top-right,
// bottom-left, bottom-right; the device divides by w and maps to target
// pixels: px = (x/w x 0.5 + 0.5) x W, py = (0.5 - y/w x 0.5) x H.
// Corner colours are packed words, red in the low byte, alpha in the top.
#include <cstdint>

#include "Vurne/IInterface.h"
#include "Vurne/Vector2D.h"
#include "Vurne/Vector4D.h"

namespace Vurne {

class ICamera;
class IMaskObject;
class ITexture;

// The blend modes of draw objects, lines and particle batches; any other
// number blends as kBlendAlpha.
enum EBlendMode : int {
    kBlendOpaque = 0,    // source replaces the target
    kBlendAlpha = 1,     // src x a + dst x (1 - a)
    kBlendAdd = 2,       // dst + src x a
    kBlendSubtract = 3,  // dst - src x a
    kBlendMultiply = 4,  // dst x src
    kBlendScreen = 5,    // src + dst x (1 - src)
};

class IDrawObject : public IInterface {
public:
    virtual void SetBlendMode(int mode) = 0;
    virtual void SetMask(IMaskObject* mask) = 0;           // null: none; a reference is kept
    virtual int SetTransitionTexture(ITexture* rule) = 0;  // null: none; 0
    // Rule-image transition: with m the rule's grey level at the pixel and
    // v = max(vague, 1/255), coverage = smoothstep(0, 1, (current x (1 + v) - m) / v).
    virtual void SetTransition(float start, float end, float current, float vague) = 0;
    virtual void SetCamera(ICamera* camera) = 0;  // stored only
    // Ordered dither: a pixel is dropped when its alpha is below the pattern
    // texel at (x / scale.x, y / scale.y), the pattern repeated. Null: off.
    virtual void SetDither(ITexture* pattern, const Vector2D& scale) = 0;
    virtual void SetInstanceCount(uint32_t count) = 0;  // capacity hint
    virtual void BeginInstances() = 0;
    virtual void EndInstances() = 0;  // replaces the drawn list
    virtual void AddColorInstance(const Vector4D corners[4], const uint32_t colours[4]) = 0;
    // offset: target pixels (null = none); colourMul: four factors r, g, b, a
    // (null = none); scale: multiplies positions (null = 1). 0, or negative.
    virtual int Draw(const Vector2D* offset, const float* colourMul, const float* scale) = 0;
};

}  // namespace Vurne
