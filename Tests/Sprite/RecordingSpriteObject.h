/*
 * Stands in for the device's sprite object and draws nothing. Nearly every call passes through one
 * private function that appends the name and its numeric arguments to two lists of equal length,
 * so a test can ask what was called, in which order and with which values. Instances are gathered
 * separately between BeginInstances and EndInstances and published as a whole at the end.
 * Textures, cameras and other pointers are not recorded, except for the mask. The getters for
 * colour level and shading give fixed answers and are not recorded.
 */
#pragma once
// A sprite object that records every call made on it, by name, in order,
// with the instances of the last instance list. Tests put it in place of the
// device's object to see what a sprite pushes, and when.
#include <string>
#include <vector>

#include "Sprite/SDrawInstance.h"
#include "Vurne/IMaskObject.h"
#include "Vurne/ISpriteObject.h"

class CRecordingSpriteObject final : public Vurne::TRefCounted<Vurne::ISpriteObject> {
public:
    // Entry i belongs to entry i of m_values, so names must not be removed here alone. To look at
    // a later part, remember calls.size() and pass it to since().
    std::vector<std::string> calls;
    std::vector<Vaskel::SDrawInstance> instances;  // the list between Begin and EndInstances
    // Replaced by every recorded call, and therefore empty after one that passes no numbers, such
    // as SetTexture or Draw.
    std::vector<float> lastValues;                 // arguments of the last recorded setter
    // Stays -1 until SetLinearFilter is called, which tells "never set" from 0.
    int linearFilter = -1;
    // Holds no reference, so it may be used only while the caller keeps the mask alive.
    Vurne::IMaskObject* mask = nullptr;  // not counted

    // Calls whose name is `name`.
    int count(const std::string& name) const
    {
        // Compares whole names. AddQuad is never found, because it is recorded as AddInstance.
        int n = 0;
        for (const std::string& call : calls) n += call == name ? 1 : 0;
        return n;
    }
    // The calls recorded from position `from` on.
    std::vector<std::string> since(size_t from) const
    {
        // `from` must not exceed calls.size(); when it is equal, the result is empty.
        return {calls.begin() + static_cast<long>(from), calls.end()};
    }

    // The mode itself is dropped, so a test can see that and when it was set, but not to what.
    void SetBlendMode(int) override { note("SetBlendMode"); }
    void SetMask(Vurne::IMaskObject* m) override
    {
        mask = m;
        note("SetMask");
    }
    int SetTransitionTexture(Vurne::ITexture*) override
    {
        note("SetTransitionTexture");
        return 0;
    }
    void SetTransition(float s, float e, float c, float v) override { note("SetTransition", {s, e, c, v}); }
    void SetCamera(Vurne::ICamera*) override { note("SetCamera"); }
    // Only the two numbers of the vector are kept; the texture is ignored.
    void SetDither(Vurne::ITexture*, const Vurne::Vector2D& s) override { note("SetDither", {s.x, s.y}); }
    void SetInstanceCount(uint32_t n) override { note("SetInstanceCount", {static_cast<float>(n)}); }
    void BeginInstances() override
    {
        // Starts a new list, while `instances` still shows the previous one until EndInstances.
        m_building.clear();
        note("BeginInstances");
    }
    void EndInstances() override
    {
        // A copy, so the published list does not change while the next one is being built.
        instances = m_building;
        note("EndInstances");
    }
    void AddColorInstance(const Vurne::Vector4D corners[4], const uint32_t colours[4]) override
    {
        // The null UVs make add() record this as AddColorInstance and leave the instance's UVs at
        // their defaults.
        add(corners, colours, nullptr);
    }
    // Always answers 0 and ignores its arguments, so what was drawn has to be read from
    // `instances`.
    int Draw(const Vurne::Vector2D*, const float*, const float*) override
    {
        note("Draw");
        return 0;
    }
    void AddInstance(const Vurne::Vector4D corners[4], const uint32_t colours[4],
                     const Vurne::Vector2D uvs[4]) override
    {
        add(corners, colours, uvs);
    }
    void AddQuad(const Vurne::Matrix4x4&, const Vurne::Vector4D corners[4], const uint32_t colours[4],
                 const Vurne::Vector2D uvs[4]) override
    {
        // The matrix is ignored and the corners are stored as passed in. A quad therefore looks
        // the same as an AddInstance call, both in the names and in the list.
        add(corners, colours, uvs);
    }
    void SetTexture(Vurne::ITexture*) override { note("SetTexture"); }
    void SetDrawRect(const float*) override { note("SetDrawRect"); }
    void Commit() override { note("Commit"); }
    // Reads through the pointer, so the offset must not be null.
    void SetUVOffset(const Vurne::Vector2D* o) override { note("SetUVOffset", {o->x, o->y}); }
    void SetLinearFilter(int linear) override
    {
        // The value goes into this field only; valuesOf("SetLinearFilter") is empty.
        linearFilter = linear;
        note("SetLinearFilter");
    }
    void SetHue(float v) override { note("SetHue", {v}); }
    void SetSaturation(float v) override { note("SetSaturation", {v}); }
    void SetBrightness(float v) override { note("SetBrightness", {v}); }
    void SetGlow(float v) override { note("SetGlow", {v}); }
    void SetNegaPosi(float v) override { note("SetNegaPosi", {v}); }
    void SetSepia(float v) override { note("SetSepia", {v}); }
    void SetMonochrome(float p, float cb, float cr) override { note("SetMonochrome", {p, cb, cr}); }
    void SetColorBalance(float r, float g, float b, float a) override
    {
        note("SetColorBalance", {r, g, b, a});
    }
    void SetColorLevel(float mn, float mx, float p) override { note("SetColorLevel", {mn, mx, p}); }
    // These three answers stay the same whatever SetColorLevel was given.
    float GetColorLevelMin() override { return 0.0f; }
    float GetColorLevelMax() override { return 1.0f; }
    float GetColorLevelPower() override { return 1.0f; }
    void SetShadingParameter(int level, float density) override
    {
        note("SetShadingParameter", {static_cast<float>(level), density});
    }
    void SetShadingPower(float v) override { note("SetShadingPower", {v}); }
    // Fixed at 3 and 0.25, independent of SetShadingParameter, so a test can tell that a value
    // came from this object.
    int GetShadingLevel() override { return 3; }
    float GetShadingDensity() override { return 0.25f; }
    void SetRadialBlurCenter(const Vurne::Vector2D& c) override { note("SetRadialBlurCenter", {c.x, c.y}); }
    void SetRadialBlurPower(float v) override { note("SetRadialBlurPower", {v}); }
    void SetDirectionalBlurDirection(const Vurne::Vector2D& d) override
    {
        note("SetDirectionalBlurDirection", {d.x, d.y});
    }
    void SetDirectionalBlurPower(float v) override { note("SetDirectionalBlurPower", {v}); }
    void SetRippleCenter(const Vurne::Vector2D& c) override { note("SetRippleCenter", {c.x, c.y}); }
    void SetRipplePower(float v) override { note("SetRipplePower", {v}); }
    void SetRippleFrequency(float v) override { note("SetRippleFrequency", {v}); }
    void SetRipplePhase(float v) override { note("SetRipplePhase", {v}); }
    void SetRasterPower(float v) override { note("SetRasterPower", {v}); }
    void SetRasterFrequency(float v) override { note("SetRasterFrequency", {v}); }
    void SetRasterPhase(float v) override { note("SetRasterPhase", {v}); }
    void SetRasterRotate(float v) override { note("SetRasterRotate", {v}); }
    void SetLensCenter(const Vurne::Vector2D& c) override { note("SetLensCenter", {c.x, c.y}); }
    void SetLensPower(float v) override { note("SetLensPower", {v}); }
    void SetLensRadius(float v) override { note("SetLensRadius", {v}); }
    void SetPageDirection(const Vurne::Vector2D& d) override { note("SetPageDirection", {d.x, d.y}); }
    void SetPageMove(float v) override { note("SetPageMove", {v}); }
    void SetPageRadius(float v) override { note("SetPageRadius", {v}); }
    void SetPageBackColor(float r, float g, float b, float a) override
    {
        note("SetPageBackColor", {r, g, b, a});
    }
    void SetPageBackTexture(Vurne::ITexture*) override { note("SetPageBackTexture"); }
    void SetPageMode(int mode) override { note("SetPageMode", {static_cast<float>(mode)}); }
    void SetDisplacementMap(Vurne::IDisplacementObject*) override { note("SetDisplacementMap"); }
    void SetShadeMask(Vurne::IShadeMaskObject*) override { note("SetShadeMask"); }

    // The arguments of the last call named `name`.
    std::vector<float> valuesOf(const std::string& name) const
    {
        // Walks backwards to find the latest call. The test compares i with 0 before lowering it,
        // so an empty list ends at once and the unsigned index never wraps inside the loop.
        for (size_t i = calls.size(); i-- > 0;) {
            if (calls[i] == name) return m_values[i];
        }
        // Also the result for a call that was recorded without numbers; count() tells the two
        // cases apart.
        return {};
    }

private:
    // The one place that adds to `calls` and `m_values`, which keeps both the same length. An
    // entry is added even without arguments, as an empty list.
    void note(const std::string& name, std::vector<float> values = {})
    {
        calls.push_back(name);
        // Copied before the move below, which would leave nothing to copy.
        lastValues = values;
        m_values.push_back(std::move(values));
    }
    // Shared by the three calls that add an instance. Both arrays must hold four entries, and so
    // must `uvs` unless it is null.
    void add(const Vurne::Vector4D corners[4], const uint32_t colours[4], const Vurne::Vector2D* uvs)
    {
        Vaskel::SDrawInstance instance;
        for (int i = 0; i < 4; ++i) {
            instance.rows[i] = corners[i];
            instance.colours[i] = colours[i];
            if (uvs) instance.uvs[i] = uvs[i];
        }
        // Goes to the list being built, so it is not visible in `instances` until EndInstances.
        m_building.push_back(instance);
        note(uvs ? "AddInstance" : "AddColorInstance");
    }

    // Cleared only by BeginInstances; EndInstances copies it and leaves it filled.
    std::vector<Vaskel::SDrawInstance> m_building;
    std::vector<std::vector<float>> m_values;
};
