#include "Particle/ParticleParameterTable.h"

#include <string_view>

#include "Particle/ParticleFields.h"
#include "Script/ReadTableInt.h"
#include "Script/ScriptBinding.h"

namespace Vaskel {

using Squirrel::SquirrelObject;

namespace {

constexpr const char* kTextureListKey = "texture_filename_list";

// The tree is written and read on the machine's stack, one table at the top
// at a time: the table of one definition has about 580 values, and going
// through a counted handle for each would make the table several times slower
// to build and read.

// Fills the table at the top of the stack.
void writeTable(HSQUIRRELVM v, const SParticleKeyNode& node, const SParticleParameter& record)
{
    const auto& fields = particleFields();
    for (const SParticleKeyNode& child : node.children) {
        sq_pushstring(v, child.key.c_str(), static_cast<SQInteger>(child.key.size()));
        if (child.field < 0) {
            sq_newtable(v);
            writeTable(v, child, record);
        } else {
            const SParticleField& field = fields[child.field];
            switch (field.type) {
                case EParticleFieldType::Int:
                    sq_pushinteger(v, particleIntAt(record, field.offset));
                    break;
                case EParticleFieldType::Float:
                    sq_pushfloat(v, particleFloatAt(record, field.offset));
                    break;
                case EParticleFieldType::Text: {
                    const std::string text = particleTextAt(record, field);
                    sq_pushstring(v, text.c_str(), static_cast<SQInteger>(text.size()));
                    break;
                }
            }
        }
        sq_rawset(v, -3);
    }
}

int intOfInteger(HSQUIRRELVM v)
{
    SQInteger number = 0;
    sq_getinteger(v, -1, &number);
    return static_cast<int>(number);
}

// Any other type of the value at the top of the stack goes through the
// engine's one conversion.
int intOfOtherType()
{
    SquirrelObject value;
    value.AttachToStackObject(-1);
    return Squirrel::tableIntOf(value);
}

float floatOf(HSQUIRRELVM v)
{
    const SQObjectType type = sq_gettype(v, -1);
    SQFloat number = 0.0f;
    if (type == OT_FLOAT || type == OT_INTEGER) sq_getfloat(v, -1, &number);
    return number;
}

// The bytes of the script string at the top of the stack (which may hold
// zero bytes), or nothing when it is not a string.
std::string_view textOf(HSQUIRRELVM v)
{
    const SQChar* chars = nullptr;
    if (sq_gettype(v, -1) != OT_STRING || SQ_FAILED(sq_getstring(v, -1, &chars)) || !chars) return {};
    return std::string_view(chars, static_cast<std::size_t>(sq_getsize(v, -1)));
}

// The value at the top of the stack into its field.
void readField(HSQUIRRELVM v, const SParticleField& field, SParticleParameter& record)
{
    switch (field.type) {
        case EParticleFieldType::Int:
            setParticleIntAt(record, field.offset,
                             sq_gettype(v, -1) == OT_INTEGER ? intOfInteger(v) : intOfOtherType());
            break;
        case EParticleFieldType::Float:
            setParticleFloatAt(record, field.offset, floatOf(v));
            break;
        case EParticleFieldType::Text:
            setParticleTextAt(record, field, textOf(v));
            break;
    }
}

// Reads the keys of the table at the top of the stack (looked up with
// delegation); a key that is missing, or a sub-table that is not a table,
// reads nothing.
void readTable(HSQUIRRELVM v, const SParticleKeyNode& node, SParticleParameter& record)
{
    const auto& fields = particleFields();
    for (const SParticleKeyNode& child : node.children) {
        sq_pushstring(v, child.key.c_str(), static_cast<SQInteger>(child.key.size()));
        if (SQ_FAILED(sq_get(v, -2))) continue;  // the key is popped
        if (child.field >= 0)
            readField(v, fields[child.field], record);
        else if (sq_gettype(v, -1) == OT_TABLE)
            readTable(v, child, record);
        sq_pop(v, 1);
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

// The bytes of a script string (which may hold zero bytes), or nothing.
bool stringOf(const SquirrelObject& value, std::string_view& text)
{
    HSQUIRRELVM v = Squirrel::BindingVm();
    if (!v || value.GetType() != OT_STRING) return false;
    sq_pushobject(v, value.GetObjectHandle());
    text = textOf(v);
    sq_pop(v, 1);
    return true;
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
    HSQUIRRELVM v = Squirrel::BindingVm();
    if (!v) return table;
    sq_pushobject(v, table.GetObjectHandle());
    writeTable(v, particleKeyTree(), record);
    sq_pop(v, 1);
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
    HSQUIRRELVM v = Squirrel::BindingVm();
    if (!v || value.GetType() != OT_TABLE) return -1;
    sq_pushobject(v, value.GetObjectHandle());
    readTable(v, particleKeyTree(), record);
    sq_pop(v, 1);
    return 0;
}

int readParticleParameterTable(const SquirrelObject& value, SParticleDefinition& definition)
{
    if (readParticleParameters(value, definition.parameter) < 0) return -1;
    readTextureNames(value, definition.textureNames);
    return 0;
}

}  // namespace Vaskel
