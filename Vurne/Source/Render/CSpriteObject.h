/*
 * Declares a draw object whose setters record state and whose Draw passes that state to the
 * rasterizer. Quads collect in one list between BeginInstances and EndInstances while Draw reads
 * another, so a half-built list is not drawn. Textures, masks and helper objects are kept by
 * counted references that the destructor drops. In the mask role, Draw produces coverage bytes,
 * which the draws of objects given this mask through SetMask read together with their size,
 * inverse flag and generation.
 */
#pragma once
// CSpriteObject: the device's draw object. One class serves the colour
// object (no texture), the sprite object and the mask object, which differ
// only in their texture and in where Draw puts the pixels: the bound target,
// or (mask) the object's own coverage surface. Settings are plain values; a
// Draw freezes them with the instance list into an SDrawSettings record.
#include <memory>
#include <vector>

#include "Render/CTexture.h"
#include "Render/SDrawSettings.h"
#include "Vurne/IMaskObject.h"

namespace Vurne {

// Only pointers to these types appear in this header, so their full definitions are needed just
// where the methods are implemented.
class CDisplacementObject;
class CRenderContext;
class CShadeMaskObject;

class CSpriteObject final : public TRefCounted<IMaskObject> {
public:
    // Set by the constructor and not changed afterwards. It decides whether Draw goes to the
    // context's target or to drawMask, and whether m_texture is sampled at all.
    enum class ERole { Colour, Sprite, Mask };

    CSpriteObject(std::shared_ptr<CRenderContext> context, ERole role, ITexture* texture, int kind);
    ~CSpriteObject() override;

    // IDrawObject
    void SetBlendMode(int mode) override { m_blendMode = mode; }
    void SetMask(IMaskObject* mask) override;
    int SetTransitionTexture(ITexture* rule) override;
    void SetTransition(float start, float end, float current, float vague) override;
    void SetCamera(ICamera* camera) override;
    void SetDither(ITexture* pattern, const Vector2D& scale) override;
    void SetInstanceCount(uint32_t count) override;
    void BeginInstances() override;
    void EndInstances() override;
    void AddColorInstance(const Vector4D corners[4], const uint32_t colours[4]) override;
    int Draw(const Vector2D* offset, const float* colourMul, const float* scale) override;

    // ISpriteObject
    void AddInstance(const Vector4D corners[4], const uint32_t colours[4], const Vector2D uvs[4]) override;
    void AddQuad(const Matrix4x4& matrix, const Vector4D corners[4], const uint32_t colours[4],
                 const Vector2D uvs[4]) override;
    void SetTexture(ITexture* texture) override;
    void SetDrawRect(const float rect[4]) override;
    // Nothing is left to do here: the setters write straight into the members that Draw copies.
    void Commit() override {}
    void SetUVOffset(const Vector2D* offset) override;
    void SetLinearFilter(int linear) override { m_linear = linear != 0; }
    void SetHue(float v) override { m_colour.hue = v; }
    void SetSaturation(float v) override { m_colour.saturation = v; }
    void SetBrightness(float v) override { m_colour.brightness = v; }
    void SetGlow(float v) override { m_colour.glow = v; }
    void SetNegaPosi(float v) override { m_colour.negaPosi = v; }
    void SetSepia(float v) override { m_colour.sepia = v; }
    void SetMonochrome(float power, float cb, float cr) override;
    void SetColorBalance(float r, float g, float b, float a) override;
    void SetColorLevel(float min, float max, float power) override;
    float GetColorLevelMin() override { return m_colour.levelMin; }
    float GetColorLevelMax() override { return m_colour.levelMax; }
    float GetColorLevelPower() override { return m_colour.levelPower; }
    void SetShadingParameter(int level, float density) override;
    void SetShadingPower(float power) override { m_colour.shadingPower = power; }
    int GetShadingLevel() override { return m_colour.shadingLevel; }
    float GetShadingDensity() override { return m_colour.shadingDensity; }
    void SetRadialBlurCenter(const Vector2D& c) override;
    void SetRadialBlurPower(float v) override { m_warp.radialPower = v; }
    void SetDirectionalBlurDirection(const Vector2D& d) override;
    void SetDirectionalBlurPower(float v) override { m_warp.directionalPower = v; }
    void SetRippleCenter(const Vector2D& c) override;
    void SetRipplePower(float v) override { m_warp.ripplePower = v; }
    void SetRippleFrequency(float v) override { m_warp.rippleFrequency = v; }
    void SetRipplePhase(float v) override { m_warp.ripplePhase = v; }
    void SetRasterPower(float v) override { m_warp.rasterPower = v; }
    void SetRasterFrequency(float v) override { m_warp.rasterFrequency = v; }
    void SetRasterPhase(float v) override { m_warp.rasterPhase = v; }
    void SetRasterRotate(float v) override { m_warp.rasterRotate = v; }
    void SetLensCenter(const Vector2D& c) override;
    void SetLensPower(float v) override { m_warp.lensPower = v; }
    void SetLensRadius(float v) override { m_warp.lensRadius = v; }
    void SetPageDirection(const Vector2D& d) override;
    void SetPageMove(float v) override { m_warp.pageMove = v; }
    void SetPageRadius(float v) override { m_warp.pageRadius = v; }
    void SetPageBackColor(float r, float g, float b, float a) override;
    void SetPageBackTexture(ITexture* texture) override;
    void SetPageMode(int mode) override { m_warp.pageMode = mode; }
    void SetDisplacementMap(IDisplacementObject* map) override;
    void SetShadeMask(IShadeMaskObject* mask) override;

    // IMaskObject
    void SetTargetSize(const int32_t size[2]) override;
    void SetDiffuseOnly(int diffuseOnly) override { m_diffuseOnly = diffuseOnly != 0; }
    void SetInverseAlpha(int inverse) override { m_inverseAlpha = inverse != 0; }

    // Coverage of a mask after its last Draw: one byte per pixel.
    const std::vector<uint8_t>& coverage() const { return m_coverage; }
    // Taken from the surface and not from m_coverageSize, which may be 0 by 0 while the coverage
    // has the size of a target.
    int coverageWidth() const { return m_surface ? m_surface->width() : 0; }
    int coverageHeight() const { return m_surface ? m_surface->height() : 0; }
    bool inverseAlpha() const { return m_inverseAlpha; }
    // Names the coverage's content as a generation names a texture's.
    uint64_t coverageGeneration() const { return m_coverageGeneration; }
    // Replaces the mode the constructor derived from kind, from the next Draw on.
    void setColourMode(EColourMode mode) { m_colourMode = mode; }

private:
    // One quad as the caller gave it: corners without Draw's offset and scale, colours packed with
    // red in the lowest byte, and uvs as fractions of the texture. Draw does not alter it, so the
    // same list can be drawn repeatedly.
    struct SInstance {
        Vector4D corners[4];
        uint32_t colours[4];
        Vector2D uvs[4];
    };

    void addInstance(const Vector4D corners[4], const uint32_t colours[4], const Vector2D* uvs);
    // May run all pending draws itself, when one of the sampled textures is the target.
    void fillSettings(SDrawSettings& settings, CTexture* target, const float* colourMul,
                      std::vector<uint8_t>& sourceCopy);
    // Afterwards m_coverage matches the present settings, or is empty if no surface could be
    // created.
    void drawMask(const Vector2D* offset, const float* colourMul, float scale);

    std::shared_ptr<CRenderContext> m_context;
    ERole m_role;
    EColourMode m_colourMode;
    // Holds a counted reference or null; replace it through Hold so that the counts stay balanced.
    ITexture* m_texture = nullptr;
    int m_blendMode;
    CSpriteObject* m_mask = nullptr;
    ITexture* m_rule = nullptr;
    float m_transitionCurrent = 1.0f, m_transitionVague = 0.0f;
    ITexture* m_dither = nullptr;
    float m_ditherScale[2] = {1, 1};
    ICamera* m_camera = nullptr;
    std::vector<SInstance> m_instances;
    // Filled only between BeginInstances and EndInstances, and empty at other times.
    std::vector<SInstance> m_pending;
    bool m_building = false;
    bool m_hasDrawRect = false;
    // Left, top, width and height in target pixels; read only while m_hasDrawRect is true.
    float m_drawRect[4] = {0, 0, 0, 0};
    // Measured in whole textures, so 0.5 shifts by half the width or height.
    float m_uvOffset[2] = {0, 0};
    bool m_linear = false;
    SColourEffects m_colour;
    SWarpEffects m_warp;
    ITexture* m_pageBack = nullptr;
    CDisplacementObject* m_displacement = nullptr;
    CShadeMaskObject* m_shadeMask = nullptr;
    // Mask role.
    bool m_diffuseOnly = false;
    // Passed to the masked draw as a flag and not worked into the coverage bytes, so changing it
    // needs no new Draw of the mask.
    bool m_inverseAlpha = false;
    int32_t m_coverageSize[2] = {0, 0};
    // Created by the first mask Draw and replaced when the wanted size changes; it stays null in
    // the other roles.
    CTexture* m_surface = nullptr;
    // Queued draws may hold a raw pointer into this buffer, so they must be run before it is
    // resized, rewritten or freed.
    std::vector<uint8_t> m_coverage;
    // Renewed whenever drawMask rebuilds or clears the bytes, and left alone when they are kept.
    uint64_t m_coverageGeneration = CTexture::NewGeneration();
    uint64_t m_coverageSource = 0;  // the surface's generation the coverage was made from
    // The setting the bytes were made with. It may differ from m_diffuseOnly after SetDiffuseOnly,
    // and the next Draw then rebuilds the coverage.
    bool m_coverageDiffuseOnly = false;
};

}  // namespace Vurne
