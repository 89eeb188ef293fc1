#include "Model/SQModelMaterialTable.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "Model/CModel.h"
#include "Model/SModelSubset.h"
#include "Script/ReadTableFileName.h"
#include "Script/ReadTableInt.h"
#include "Vurne/IConstantBufferSet.h"

namespace Vaskel {

using Squirrel::readTableFileName;
using Squirrel::readTableInt;
using Squirrel::SquirrelObject;

namespace {

// Calls visit(element) for each element of the array under key; nothing
// when the key is missing or holds anything but an array.
template <class Visit>
void forEachElement(const SquirrelObject& table, const char* key, Visit visit)
{
    if (!table.Exists(key)) return;
    const SquirrelObject list = table.GetValue(key);
    if (list.GetType() != OT_ARRAY) return;
    const int length = list.Len();
    for (int i = 0; i < length; ++i) visit(list.GetValue(i));
}

void applyVisibility(CModel& model, const SMaterialAddress& at, const SquirrelObject& table)
{
    int visible = 1;
    if (readTableInt(table, "visible", visible))
        model.setMaterialVisible(at.sourceName, at.meshName, at.materialName, visible != 0 ? 1 : 0);
}

// One call with all four values when any of them is given: the model keeps
// its lighting, cull mode and shadow attribute for 0, -1 and -1.
void applyRenderState(CModel& model, const SMaterialAddress& at, const SquirrelObject& table)
{
    int blendMode = 0;
    int lighting = 0;
    int cullMode = -1;
    int shadowAttribute = -1;
    int given = readTableInt(table, "blend_mode", blendMode);
    given |= readTableInt(table, "lighting", lighting);
    given |= readTableInt(table, "cull_mode", cullMode);
    given |= readTableInt(table, "shadow_attribute", shadowAttribute);
    if (given)
        model.setMaterialRenderState(at.sourceName, at.meshName, at.materialName, blendMode, lighting,
                                     cullMode, shadowAttribute);
}

void applyTextures(CModel& model, const SMaterialAddress& at, const SquirrelObject& table)
{
    forEachElement(table, "texture", [&](const SquirrelObject& texture) {
        int slot = 0;
        std::string fileName;
        if (readTableInt(texture, "slot", slot) && readTableFileName(texture, fileName))
            model.setMaterialTexture(at.sourceName, at.meshName, at.materialName, slot, fileName);
    });
}

void applySamplers(CModel& model, const SMaterialAddress& at, const SquirrelObject& table)
{
    forEachElement(table, "sampler", [&](const SquirrelObject& sampler) {
        int slot = 0;
        int filter = 0;
        int addressMode = 0;
        if (readTableInt(sampler, "slot", slot) && readTableInt(sampler, "filter", filter) &&
            readTableInt(sampler, "address", addressMode))
            model.setMaterialSampler(at.sourceName, at.meshName, at.materialName, slot, filter, addressMode);
    });
}

struct SConstantKey {
    const char* name;
    int count;
    bool isFloat;
};

// Tried in this order; the first key present decides, whatever its value.
constexpr std::array<SConstantKey, 8> kConstantKeys = {{{"float4", 4, true},
                                                        {"float3", 3, true},
                                                        {"float2", 2, true},
                                                        {"float1", 1, true},
                                                        {"int4", 4, false},
                                                        {"int3", 3, false},
                                                        {"int2", 2, false},
                                                        {"int1", 1, false}}};

float constantFloat(const SquirrelObject& value)
{
    if (value.GetType() == OT_FLOAT) return value.ToFloat();
    if (value.GetType() == OT_INTEGER) return static_cast<float>(value.ToInteger());
    return 0.0f;
}

int32_t constantInt(const SquirrelObject& value)
{
    const SQObjectType type = value.GetType();
    return type == OT_FLOAT || type == OT_INTEGER ? Squirrel::tableIntOf(value) : 0;
}

// The key's values as N 32-bit words: the array's first N elements
// converted, the rest zero. False when no key is present or the first one
// present is not an array.
bool readConstantWords(const SquirrelObject& entry, std::array<uint8_t, 16>& bytes, int& count)
{
    for (const SConstantKey& key : kConstantKeys) {
        if (!entry.Exists(key.name)) continue;
        const SquirrelObject list = entry.GetValue(key.name);
        if (list.GetType() != OT_ARRAY) return false;
        bytes.fill(0);
        count = key.count;
        const int given = std::min(list.Len(), key.count);
        for (int i = 0; i < given; ++i) {
            const SquirrelObject value = list.GetValue(i);
            uint8_t* word = bytes.data() + static_cast<size_t>(i) * 4;
            if (key.isFloat) {
                const float number = constantFloat(value);
                std::memcpy(word, &number, 4);
            } else {
                const int32_t number = constantInt(value);
                std::memcpy(word, &number, 4);
            }
        }
        return true;
    }
    return false;
}

// Buffer b, register r and offset come from the script; the buffer refuses
// a write that would pass its end.
void applyPixelParameter(CModel& model, const SMaterialAddress& at, const SquirrelObject& entry)
{
    int buffer = 0;
    int reg = 0;
    int offset = 0;
    if (entry.GetType() != OT_TABLE) return;
    if (!readTableInt(entry, "b", buffer) || !readTableInt(entry, "r", reg) ||
        !readTableInt(entry, "offset", offset))
        return;
    // Here the source name is compared as it stands, also when empty.
    SModelSubset* subset = model.findSourceSubset(at.sourceName, at.meshName, at.materialName);
    if (!subset || !subset->constants) return;
    Vurne::IConstantBuffer* constants = subset->constants->GetPixelBuffer(buffer);
    if (!constants) return;
    std::array<uint8_t, 16> bytes{};
    int count = 0;
    if (!readConstantWords(entry, bytes, count)) return;
    constants->Write(reg, offset, bytes.data(), count * 4);
}

}  // namespace

int applyMaterialTable(CModel& model, const SMaterialAddress& address, const SquirrelObject& table)
{
    if (table.GetType() != OT_TABLE) return -1;
    applyVisibility(model, address, table);
    applyRenderState(model, address, table);
    applyTextures(model, address, table);
    applySamplers(model, address, table);
    model.resetMaterial(address.sourceName, address.meshName, address.materialName);
    forEachElement(table, "param_pixel",
                   [&](const SquirrelObject& entry) { applyPixelParameter(model, address, entry); });
    return 0;
}

}  // namespace Vaskel
