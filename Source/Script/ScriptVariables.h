#pragma once
// Native floats exposed as script variables: global variables in the root
// table and members of value-class instances. Each variable has a VarRecord,
// the payload of a userdata stored under "_v" + its name (in the root table
// for a global, in the class for a member); "_get"/"_set" metamethods find the
// record and read or write the float it locates. The record userdata carries
// its own type tag, so a script value put in its place is never taken for one.
#include <cstdint>

#include "Script/SquirrelObject.h"
#include "squirrel.h"

namespace Vaskel::Squirrel {

enum : std::int32_t { VAR_TYPE_FLOAT = 2 };
enum : std::uint16_t { VAR_ACCESS_READ_ONLY = 1, VAR_ACCESS_CONSTANT = 2, VAR_ACCESS_ABSOLUTE = 4 };

struct VarRecord {
    std::uintptr_t offsetOrAddress = 0;  // absolute address, or byte offset inside the native object
    std::int32_t kind = 0;               // VAR_TYPE_FLOAT is the only kind bound
    void* ownerTag = nullptr;            // class whose instances hold the member; null for globals
    void* valueType = nullptr;           // tag of the value type
    std::uint16_t size = 0;
    std::uint16_t access = 0;
};

// The payload of "_v" + name in the table or class, made when missing.
// Throws SquirrelError("Could not create UserData.") when it cannot be made.
VarRecord* VarRecordSlot(const SquirrelObject& owner, const char* name);

// A read-write script global of the root table bound to *address.
void BindVariable(float* address, const char* name);
// A float member of every instance of the class: the component at byteOffset
// of the native value owned by classTag's instances.
void BindInstanceMember(const SquirrelObject& scriptClass, void* classTag, std::uintptr_t byteOffset,
                        const char* name);

void EnsureTableVarMetamethods(const SquirrelObject& table);
void EnsureVarMetamethods(const SquirrelObject& scriptClass);

SQInteger TableVarSet(HSQUIRRELVM v);
SQInteger TableVarGet(HSQUIRRELVM v);
SQInteger InstanceVarSet(HSQUIRRELVM v);
SQInteger InstanceVarGet(HSQUIRRELVM v);

}  // namespace Vaskel::Squirrel
