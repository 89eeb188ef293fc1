#include "Particle/ParticleParameterTable.h"

#include <string_view>

#include "Particle/ParticleFields.h"
#include "Script/ReadTableInt.h"
#include "Script/ScriptBinding.h"

namespace Vaskel {

using Squirrel::SquirrelObject;

namespace {

constexpr const char* kTextureListKey = "texture_filename_list";

void writeTable(const SParticleKeyNode& node, const SParticleParameter& record, SquirrelObject& table)
{
    const auto& fields = particleFields();
    for (const SParticleKeyNode& child : node.children) {
        const char* key = child.key.c_str();
        if (child.field < 0) {
            SquirrelObject sub = Squirrel::CreateTable();
            writeTable(child, record, sub);
            table.SetValue(key, sub);
            continue;
        }
        const SParticleField& field = fields[child.field];
        switch (field.type) {
            case EParticleFieldType::Int:
                table.SetValue(key, particleIntAt(record, field.offset));
                break;
            case EParticleFieldType::Float:
                table.SetValue(key, particleFloatAt(record, field.offset));
                break;
            case EParticleFieldType::Text:
                table.SetValue(key, particleTextAt(record, field).c_str());
                break;
        }
    }
}

// One lookup (with delegation) that tells a missing key from a null value.
bool lookUp(const SquirrelObject& table, const char* key, SquirrelObject& value)
{
    HSQUIRRELVM v = Squirrel::BindingVm();
    if (!v) return false;
    const bool found = table.GetSlot(key) != 0;
    if (found) value.AttachToStackObject(-1);
    sq_pop(v, found ? 2 : 1);
    return found;
}

float floatOf(const SquirrelObject& value)
{
    if (value.GetType() == OT_FLOAT || value.GetType() == OT_INTEGER) return value.ToFloat();
    return 0.0f;
}

// The bytes of a script string (which may hold zero bytes), or nothing.
bool stringOf(const SquirrelObject& value, std::string_view& text)
{
    HSQUIRRELVM v = Squirrel::BindingVm();
    if (!v || value.GetType() != OT_STRING) return false;
    sq_pushobject(v, value.GetObjectHandle());
    const SQChar* chars = nullptr;
    sq_getstring(v, -1, &chars);
    const SQInteger size = sq_getsize(v, -1);
    sq_pop(v, 1);
    if (!chars || size < 0) return false;
    text = std::string_view(chars, static_cast<std::size_t>(size));
    return true;
}

void readField(const SParticleField& field, const SquirrelObject& value, SParticleParameter& record)
{
    switch (field.type) {
        case EParticleFieldType::Int:
            setParticleIntAt(record, field.offset, Squirrel::tableIntOf(value));
            break;
        case EParticleFieldType::Float:
            setParticleFloatAt(record, field.offset, floatOf(value));
            break;
        case EParticleFieldType::Text: {
            std::string_view text;
            if (!stringOf(value, text)) text = std::string_view();
            setParticleTextAt(record, field, text);
            break;
        }
    }
}

void readTable(const SParticleKeyNode& node, const SquirrelObject& table, SParticleParameter& record)
{
    const auto& fields = particleFields();
    SquirrelObject value;
    for (const SParticleKeyNode& child : node.children) {
        if (!lookUp(table, child.key.c_str(), value)) continue;
        if (child.field >= 0)
            readField(fields[child.field], value, record);
        else if (value.GetType() == OT_TABLE)
            readTable(child, value, record);
    }
}

void readTextureNames(const SquirrelObject& table, std::vector<std::string>& names)
{
    names.clear();
    SquirrelObject list;
    if (!lookUp(table, kTextureListKey, list) || !list.BeginIteration()) return;
    SquirrelObject key, element;
    while (list.Next(key, element)) {
        std::string_view text;
        if (stringOf(element, text)) names.emplace_back(text);
    }
    sq_pop(Squirrel::BindingVm(), 2);  // the iterated value and the iterator
}

}  // namespace

SquirrelObject writeParticleParameters(const SParticleParameter& record)
{
    SquirrelObject table = Squirrel::CreateTable();
    writeTable(particleKeyTree(), record, table);
    return table;
}

SquirrelObject makeParticleParameterTable(const SParticleDefinition& definition)
{
    SquirrelObject table = writeParticleParameters(definition.parameter);
    SquirrelObject list = Squirrel::CreateArray(0);
    for (const std::string& name : definition.textureNames) list.ArrayAppendString(name.c_str());
    table.SetValue(kTextureListKey, list);
    return table;
}

int readParticleParameters(const SquirrelObject& value, SParticleParameter& record)
{
    if (value.GetType() != OT_TABLE) return -1;
    readTable(particleKeyTree(), value, record);
    return 0;
}

int readParticleParameterTable(const SquirrelObject& value, SParticleDefinition& definition)
{
    if (readParticleParameters(value, definition.parameter) < 0) return -1;
    readTextureNames(value, definition.textureNames);
    return 0;
}

}  // namespace Vaskel
