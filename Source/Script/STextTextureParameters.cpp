/*
 * Turns a loosely typed script table into a plain settings struct. readTextTextureParameters
 * starts from the struct's defaults and overwrites a field only when its key exists, through small
 * readers that rest on scriptInt, scriptFloat and scriptString. Those conversions never fail: a
 * value of the wrong type becomes 0 or an empty text. Alpha values are clamped, while colour
 * channels wrap.
 */
#include "Script/STextTextureParameters.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Script/ScriptBinding.h"
#include "Script/SquirrelObject.h"

namespace Vaskel::Squirrel {

namespace {

// Colour channel: value * 255 truncated, low 8 bits (no clamping: 1.5 gives 126).
uint32_t channelByte(float value)
{
    const float scaled = value * 255.0f;
    // Infinity and NaN have no integer value, so they give 0; the clamp below keeps large finite
    // values within the cast's range. A negative value wraps too: -1.0 becomes -255, whose low
    // byte is 1.
    if (!std::isfinite(scaled)) return 0;
    const auto whole = static_cast<int64_t>(std::clamp(scaled, -1e9f, 1e9f));
    return static_cast<uint32_t>(whole) & 0xFFu;
}

// Alpha from a 0..1 value: clamped, times 255, truncated.
uint32_t unitAlpha(float value)
{
    // NaN is caught first because std::clamp would hand it through to the cast. 0.5 gives 127.
    const float clamped = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    return static_cast<uint32_t>(clamped * 255.0f);
}

bool has(const SquirrelObject& table, const char* key)
{
    return table.Exists(key) != 0;
}

void readInt(const SquirrelObject& table, const char* key, int& field)
{
    // A missing key keeps the field's default, but a key with a value of the wrong type sets it to
    // 0.
    if (has(table, key)) field = scriptInt(table.GetValue(key));
}

void readFloat(const SquirrelObject& table, const char* key, float& field)
{
    if (has(table, key)) field = scriptFloat(table.GetValue(key));
}

// {"r", "g", "b"}: a table packs its channels (missing ones take `missing`);
// any other value gives `otherwise`.
uint32_t readColour(const SquirrelObject& table, const char* key, float missing, uint32_t absent,
                    uint32_t otherwise)
{
    // A missing key and a value that is no table are told apart, so a caller can give each its own
    // colour.
    if (!has(table, key)) return absent;
    const SquirrelObject colour = table.GetValue(key);
    if (colour.GetType() != OT_TABLE) return otherwise;
    uint32_t word = 0;
    const char* channels[3] = {"r", "g", "b"};
    for (int i = 0; i < 3; ++i) {
        float value = missing;
        readFloat(colour, channels[i], value);
        // Red lands in the low byte. With r = 1.0, g = 0.5 and no b, a `missing` of 0 gives
        // 0x007FFF and a `missing` of 1 gives 0xFF7FFF.
        word |= channelByte(value) << (8 * i);
    }
    return word;
}

}  // namespace

int scriptInt(const SquirrelObject& value)
{
    if (value.GetType() == OT_INTEGER) return value.ToInteger();
    if (value.GetType() != OT_FLOAT) return 0;
    const float number = value.ToFloat();
    if (std::isnan(number)) return 0;
    constexpr float kLow = static_cast<float>(std::numeric_limits<int>::min());
    constexpr float kHigh = 2147483520.0f;  // the largest float below 2^31
    // The upper bound is not INT_MAX, which rounds up to 2^31 as a float and would overflow the
    // cast. 2.9 gives 2, -2.9 gives -2 and 1e12 gives 2147483520.
    return static_cast<int>(std::clamp(number, kLow, kHigh));
}

float scriptFloat(const SquirrelObject& value)
{
    return value.GetType() == OT_INTEGER || value.GetType() == OT_FLOAT ? value.ToFloat() : 0.0f;
}

std::string scriptString(const SquirrelObject& value)
{
    HSQUIRRELVM v = BindingVm();
    if (!v || value.GetType() != OT_STRING) return {};
    sq_pushobject(v, value.GetObjectHandle());
    const SQChar* text = nullptr;
    std::string result;
    // The text is copied while the string is still on the stack, and the copy ends at the first
    // zero byte. The pop runs whether or not the read succeeded, so the stack stays balanced.
    if (SQ_SUCCEEDED(sq_getstring(v, -1, &text)) && text) result = text;
    sq_pop(v, 1);
    return result;
}

void STextTextureParameters::shadowOffsets(int& dx, int& dy) const
{
    dx = 0;
    dy = 0;
    if (shadowType == 0) return;
    // The lowest int has no negation: it counts as the next one up.
    const int offset = std::max(shadowOffset, -std::numeric_limits<int>::max());
    // Type 15 has to be tested before the bits: with all four set, opposite steps would cancel to
    // no shadow at all.
    if (shadowType == 15) {
        dx = offset;
        return;
    }
    // Type 9 with offset 3 gives dx = -3 and dy = 3, left and down.
    if (shadowType & 1) dx -= offset;
    if (shadowType & 2) dx += offset;
    if (shadowType & 4) dy -= offset;
    if (shadowType & 8) dy += offset;
}

// Keys in a fixed order: the top-level "x" and "y" come after
// "typing_area" and replace its second and first fields (crosswise), as
// stored scripts expect.
STextTextureParameters readTextTextureParameters(const SquirrelObject& table)
{
    STextTextureParameters p;
    if (table.GetType() != OT_TABLE) return p;
    readInt(table, "ruby_size", p.rubySize);
    readInt(table, "text_size", p.textSize);
    readInt(table, "weight", p.weight);
    if (has(table, "alpha_bias")) p.alphaBias = unitAlpha(scriptFloat(table.GetValue("alpha_bias")));
    if (has(table, "typing_area")) {
        const SquirrelObject area = table.GetValue("typing_area");
        if (area.GetType() == OT_TABLE) {
            const char* keys[4] = {"x", "y", "w", "h"};
            // Keys missing from the area keep their own defaults: {x = 10} alone leaves 10, 0,
            // 512, 512.
            for (int i = 0; i < 4; ++i) readInt(area, keys[i], p.typingArea[i]);
        }
    }
    // With typing_area {x = 10, y = 20} and a top-level x = 5, the area starts with 10, 5.
    readInt(table, "x", p.typingArea[1]);
    readInt(table, "y", p.typingArea[0]);
    readInt(table, "width", p.width);
    readInt(table, "height", p.height);
    readInt(table, "row_space", p.rowSpace);
    readInt(table, "pitch_full", p.pitchFull);
    readInt(table, "pitch_half", p.pitchHalf);
    readInt(table, "ruby_offset", p.rubyOffset);
    readFloat(table, "ruby_margine_rate", p.rubyMarginRate);
    p.shadowAlpha =
        unitAlpha(has(table, "shadow_power") ? scriptFloat(table.GetValue("shadow_power")) : 1.0f);
    readInt(table, "shadow_offset", p.shadowOffset);
    // Missing channels count as 0 for the shadow but as full for the font, matching the black and
    // white used when the whole colour is missing.
    p.shadowColour = readColour(table, "shadow_color", 0.0f, 0x000000u, 0x000000u);
    p.fontColour = readColour(table, "font_color", 1.0f, 0xFFFFFFu, 0xFFFFFFu);
    readInt(table, "shadow_type", p.shadowType);
    readInt(table, "charset", p.charset);
    readInt(table, "typing_type", p.typingType);
    if (has(table, "text")) p.text = scriptString(table.GetValue("text"));
    return p;
}

}  // namespace Vaskel::Squirrel
