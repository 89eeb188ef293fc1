#pragma once
// ISpriteObject: textured quads with the per-pixel effects. Every effect is
// neutral at its default value; a neutral effect costs nothing and leaves
// the draw bit-identical to a draw without it.
#include <cstdint>

#include "Vurne/IDrawObject.h"
#include "Vurne/Matrix4x4.h"

namespace Vurne {

class IDisplacementObject;
class IShadeMaskObject;

class ISpriteObject : public IDrawObject {
public:
    virtual void AddInstance(const Vector4D corners[4], const uint32_t colours[4], const Vector2D uvs[4]) = 0;
    // The corners transformed by the matrix (row vectors), then as AddInstance.
    virtual void AddQuad(const Matrix4x4& matrix, const Vector4D corners[4], const uint32_t colours[4],
                         const Vector2D uvs[4]) = 0;
    virtual void SetTexture(ITexture* texture) = 0;     // a reference is kept; null: none
    virtual void SetDrawRect(const float rect[4]) = 0;  // x, y, w, h in target pixels; null: whole target
    virtual void Commit() = 0;
    virtual void SetUVOffset(const Vector2D* offset) = 0;  // added to every UV; non-zero wraps
    virtual void SetLinearFilter(int linear) = 0;          // 0 point, 1 bilinear

    virtual void SetHue(float degrees) = 0;
    virtual void SetSaturation(float amount) = 0;
    virtual void SetBrightness(float amount) = 0;
    virtual void SetGlow(float amount) = 0;
    virtual void SetNegaPosi(float amount) = 0;
    virtual void SetSepia(float amount) = 0;
    virtual void SetMonochrome(float power, float cb, float cr) = 0;
    virtual void SetColorBalance(float r, float g, float b, float a) = 0;
    virtual void SetColorLevel(float min, float max, float power) = 0;
    virtual float GetColorLevelMin() = 0;
    virtual float GetColorLevelMax() = 0;
    virtual float GetColorLevelPower() = 0;

    virtual void SetShadingParameter(int level, float density) = 0;
    virtual void SetShadingPower(float power) = 0;
    virtual int GetShadingLevel() = 0;
    virtual float GetShadingDensity() = 0;

    virtual void SetRadialBlurCenter(const Vector2D& centre) = 0;  // texture UV
    virtual void SetRadialBlurPower(float pixels) = 0;
    virtual void SetDirectionalBlurDirection(const Vector2D& direction) = 0;
    virtual void SetDirectionalBlurPower(float pixels) = 0;
    virtual void SetRippleCenter(const Vector2D& centre) = 0;  // texture UV
    virtual void SetRipplePower(float pixels) = 0;
    virtual void SetRippleFrequency(float frequency) = 0;
    virtual void SetRipplePhase(float phase) = 0;
    virtual void SetRasterPower(float pixels) = 0;
    virtual void SetRasterFrequency(float frequency) = 0;
    virtual void SetRasterPhase(float phase) = 0;
    virtual void SetRasterRotate(float degrees) = 0;
    virtual void SetLensCenter(const Vector2D& centre) = 0;  // texture UV
    virtual void SetLensPower(float power) = 0;
    virtual void SetLensRadius(float radius) = 0;                  // in UV units
    virtual void SetPageDirection(const Vector2D& direction) = 0;  // unit vector
    virtual void SetPageMove(float move) = 0;                      // 0: no turn
    virtual void SetPageRadius(float radius) = 0;                  // 0.3 at first
    virtual void SetPageBackColor(float r, float g, float b, float a) = 0;
    virtual void SetPageBackTexture(ITexture* texture) = 0;  // a reference is kept
    virtual void SetPageMode(int mode) = 0;

    virtual void SetDisplacementMap(IDisplacementObject* map) = 0;  // a reference is kept
    virtual void SetShadeMask(IShadeMaskObject* mask) = 0;          // a reference is kept
};

}  // namespace Vurne
