/*
 * Makes native floats look like script variables. Binding stores a VarRecord userdata in the table
 * or class under "_v" plus the name, and adds _set and _get there. Since the plain name is never a
 * slot, the machine misses it and calls the metamethod, which finds the record, works out the
 * address and reads or writes the float directly. A global's record holds its address, a member's
 * the offset within the native object.
 */
#include "Script/ScriptVariables.h"

#include <string>

#include "Script/ClassType.h"
#include "Script/ScriptBinding.h"
#include "Script/ScriptCall.h"
#include "Script/SquirrelError.h"

namespace Vaskel::Squirrel {

namespace {

constexpr std::size_t kLongestVariableName = 255;

std::string recordKey(const char* name)
{
    // "x" gives "_vx". Only the first 255 characters count, so longer names that agree up to there
    // share one record.
    std::string key = "_v";
    key.append(name, std::char_traits<char>::length(name) > kLongestVariableName
                         ? kLongestVariableName
                         : std::char_traits<char>::length(name));
    return key;
}

// The payload of the tagged record userdata on the stack top, or null.
VarRecord* recordOnTop(HSQUIRRELVM v)
{
    SQUserPointer data = nullptr;
    SQUserPointer tag = nullptr;
    if (sq_gettype(v, -1) != OT_USERDATA || SQ_FAILED(sq_getuserdata(v, -1, &data, &tag))) return nullptr;
    // Any userdata could lie under the key, so both tag and size must match before the payload is
    // treated as a VarRecord.
    if (tag != SqPlus::ClassType<VarRecord>::tag() || sq_getsize(v, -1) != sizeof(VarRecord)) return nullptr;
    return static_cast<VarRecord*>(data);
}

// Raw lookup of "_v" + the key in slot 2 on the object in slot 1.
VarRecord* findRecord(HSQUIRRELVM v)
{
    const SQChar* name = nullptr;
    if (sq_gettop(v) < 2 || SQ_FAILED(sq_getstring(v, 2, &name))) return nullptr;
    SQInteger top = sq_gettop(v);
    sq_push(v, 1);
    std::string key = recordKey(name);
    sq_pushstring(v, key.c_str(), static_cast<SQInteger>(key.size()));
    // The raw lookup skips the metamethods; an ordinary one would call _get again for a missing
    // record. The pointer stays good after the stack is reset, because the owner's slot still
    // holds the userdata.
    VarRecord* record = SQ_SUCCEEDED(sq_rawget(v, -2)) ? recordOnTop(v) : nullptr;
    sq_settop(v, top);
    // Loading and storing work through a float pointer, so records of another kind are turned
    // down.
    if (record && record->kind != VAR_TYPE_FLOAT) return nullptr;
    return record;
}

// Keeps a table in the root that maps a value type's identity to its name, made at first use.
// Recording the same type again just writes the same entry.
void recordTypeName(void* valueType, const char* typeName)
{
    SquirrelObject& root = GetRootTable();
    SquirrelObject types = root.GetValue("__SqTypes");
    if (types.GetType() != OT_TABLE) {
        types = CreateTable();
        root.SetValue("__SqTypes", types);
    }
    HSQUIRRELVM v = BindingVm();
    SQInteger top = sq_gettop(v);
    sq_pushobject(v, types.GetObjectHandle());
    sq_pushinteger(v, SqPlus::ClassTypeBase::identityOf(valueType));
    sq_pushstring(v, typeName, -1);
    sq_rawset(v, -3);
    sq_settop(v, top);
}

void fillRecord(VarRecord& record, std::uintptr_t offsetOrAddress, void* ownerTag)
{
    record.offsetOrAddress = offsetOrAddress;
    record.kind = VAR_TYPE_FLOAT;
    record.ownerTag = ownerTag;
    record.valueType = SqPlus::ClassType<float>::tag();
    record.size = sizeof(float);
    // With access 0, instanceVariable treats the number as an offset, not as an address.
    record.access = 0;
    recordTypeName(record.valueType, SqPlus::ClassType<float>::type()->getName());
}

float valueAsFloat(HSQUIRRELVM v, SQInteger index)
{
    SQFloat value = 0.0f;
    if (sq_gettop(v) < index) return 0.0f;
    SQObjectType type = sq_gettype(v, index);
    // Integers are converted, so 3 becomes 3.0. Other types are not refused but leave the value at
    // 0, so assigning "5" or true stores 0.
    if (type == OT_FLOAT || type == OT_INTEGER) sq_getfloat(v, index, &value);
    return value;
}

float* tableVariable(HSQUIRRELVM v)
{
    if (sq_gettop(v) < 1 || sq_gettype(v, 1) != OT_TABLE) return nullptr;
    VarRecord* record = findRecord(v);
    if (!record) {
        // An unknown global ends here too, because the machine calls these metamethods for every
        // name the table lacks.
        sq_throwerror(v, "getVarInfo: Could not retrieve UserData");
        return nullptr;
    }
    return reinterpret_cast<float*>(record->offsetOrAddress);
}

// The address of the member in the instance of slot 1; raises and returns
// null when it has none.
float* instanceVariable(HSQUIRRELVM v)
{
    if (sq_gettop(v) < 1 || sq_gettype(v, 1) != OT_INSTANCE) return nullptr;
    VarRecord* record = findRecord(v);
    if (!record) {
        sq_throwerror(v, "getInstanceVarInfo: Could not retrieve UserData");
        return nullptr;
    }
    // With either flag the record holds a full address, and the instance plays no part.
    if (record->access & (VAR_ACCESS_CONSTANT | VAR_ACCESS_ABSOLUTE)) {
        return reinterpret_cast<float*>(record->offsetOrAddress);
    }
    void* object = NativeObjectOf(v, 1, record->ownerTag);
    if (!object) {
        sq_throwerror(v, "Invalid Instance Type");
        return nullptr;
    }
    // The offset counts bytes, so it is added to a char pointer before the cast to float.
    return reinterpret_cast<float*>(static_cast<char*>(object) + record->offsetOrAddress);
}

SQInteger storeFloat(HSQUIRRELVM v, float* address)
{
    // Slot 1 is the owner, slot 2 the name and slot 3 the new value. The stored float is returned,
    // so the script sees the number after conversion.
    float value = valueAsFloat(v, 3);
    *address = value;
    sq_pushfloat(v, value);
    return 1;
}

SQInteger loadFloat(HSQUIRRELVM v, float* address)
{
    sq_pushfloat(v, *address);
    return 1;
}

}  // namespace

VarRecord* VarRecordSlot(const SquirrelObject& owner, const char* name)
{
    std::string key = recordKey(name);
    void* payload = nullptr;
    // An existing record is reused, so binding a name again redirects it and adds no second slot.
    if (!owner.GetUserData(key.c_str(), &payload)) {
        SquirrelObject target = owner;
        target.NewUserData(key.c_str());
        owner.GetUserData(key.c_str(), &payload);
    }
    HSQUIRRELVM v = BindingVm();
    bool tagged = false;
    if (payload && v) {
        SQInteger top = sq_gettop(v);
        // GetSlot leaves the value on the stack for recordOnTop. The test also catches a foreign
        // userdata already under this key, which then raises the error below and is not
        // overwritten.
        if (owner.GetSlot(key.c_str())) tagged = recordOnTop(v) == payload;
        sq_settop(v, top);
    }
    if (!tagged) throw SquirrelError("Could not create UserData.");
    return static_cast<VarRecord*>(payload);
}

// Only the address is kept, so the float must live as long as scripts can use the name. The
// variable goes into the root table of the current binding machine.
void BindVariable(float* address, const char* name)
{
    SquirrelObject& root = GetRootTable();
    fillRecord(*VarRecordSlot(root, name), reinterpret_cast<std::uintptr_t>(address), nullptr);
    EnsureTableVarMetamethods(root);
}

void BindInstanceMember(const SquirrelObject& scriptClass, void* classTag, std::uintptr_t byteOffset,
                        const char* name)
{
    fillRecord(*VarRecordSlot(scriptClass, name), byteOffset, classTag);
    EnsureVarMetamethods(scriptClass);
}

void EnsureTableVarMetamethods(const SquirrelObject& table)
{
    SquirrelObject delegate = table.GetDelegate();
    // A delegate with its own _set is kept untouched; one without it is replaced by the new table.
    if (delegate.GetType() == OT_TABLE && delegate.Exists("_set")) return;
    SquirrelObject methods = CreateTable();
    CreateFunctionIn(methods, TableVarSet, "_set", "sn|b|s");
    CreateFunctionIn(methods, TableVarGet, "_get", "s");
    SquirrelObject target = table;
    target.SetDelegate(methods);
}

void EnsureVarMetamethods(const SquirrelObject& scriptClass)
{
    // The first member bound to a class adds the pair, and later ones find it there.
    if (scriptClass.Exists("_set")) return;
    CreateFunctionIn(scriptClass, InstanceVarSet, "_set", "sn|b|s|x");
    CreateFunctionIn(scriptClass, InstanceVarGet, "_get", "s");
}

SQInteger TableVarSet(HSQUIRRELVM v)
{
    return GuardNative(v, [&] {
        ScopedScriptVm current(v);
        float* address = tableVariable(v);
        // Nothing is stored unless an address was found, so a failed lookup changes no native
        // memory.
        return address ? storeFloat(v, address) : SQ_ERROR;
    });
}

SQInteger TableVarGet(HSQUIRRELVM v)
{
    return GuardNative(v, [&] {
        ScopedScriptVm current(v);
        float* address = tableVariable(v);
        return address ? loadFloat(v, address) : SQ_ERROR;
    });
}

SQInteger InstanceVarSet(HSQUIRRELVM v)
{
    return GuardNative(v, [&] {
        ScopedScriptVm current(v);
        float* address = instanceVariable(v);
        return address ? storeFloat(v, address) : SQ_ERROR;
    });
}

SQInteger InstanceVarGet(HSQUIRRELVM v)
{
    return GuardNative(v, [&] {
        ScopedScriptVm current(v);
        float* address = instanceVariable(v);
        // The float is read at the moment of access, so a script sees changes the engine has made
        // to the object since.
        return address ? loadFloat(v, address) : SQ_ERROR;
    });
}

}  // namespace Vaskel::Squirrel
