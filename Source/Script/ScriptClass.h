#pragma once
// Script classes of native types: creating the class, binding a native object
// to a script instance, and finding the native object a method call targets.
//
// Every engine class has the members "__ot" and "__ca". "__ot" is a table
// that each constructed instance replaces by its own, mapping the integer
// identity of each bound native type (ClassType.h) to the native object. "__ca"
// lists the engine classes of the class's line of derivation. A script class
// derived from an engine class has a class tag of its own (none), so its
// instances are found through "__ot": the entry exists only when the engine
// class's constructor ran on the instance. The typed templates built on these
// functions live in ScriptCall.h.
#include <cstddef>

#include "Script/SquirrelObject.h"
#include "squirrel.h"

namespace Vaskel::Squirrel {

struct ClassDef {
    HSQUIRRELVM vm = nullptr;
    const char* className = nullptr;
    SquirrelObject classObject;
    const char* baseClassName = nullptr;  // null for every engine class
};

// Creates root[name] as a class with the type tag (deriving from root[base]
// when a base name is given). 1, or 0 with the handle left empty.
int CreateClass(HSQUIRRELVM v, SquirrelObject& newClass, void* typeTag, const char* name,
                const char* baseName);
// CreateClass, then the default "constructor" and InitClassHierarchy. The
// class handle, empty on failure.
SquirrelObject DefineScriptClass(HSQUIRRELVM v, void* typeTag, const char* name, const char* baseName,
                                 SQFUNCTION defaultConstructor);
void InitClassHierarchy(const SquirrelObject& scriptClass);

// Replaces the class's "constructor" by a native closure.
void RegisterConstructor(HSQUIRRELVM v, SQFUNCTION dispatch, const SquirrelObject& scriptClass);
// Adds method `name` to the class: a native closure of `dispatch` whose one
// free variable holds the bytes of the native member-function pointer.
void RegisterMethod(HSQUIRRELVM v, const char* name, SQFUNCTION dispatch, const void* member,
                    std::size_t memberSize, const SquirrelObject& scriptClass);
// The same for a global function of the root table.
void RegisterGlobal(HSQUIRRELVM v, const char* name, SQFUNCTION dispatch, const void* function,
                    std::size_t functionSize);

// True when slot `index` is an instance whose class, or a base of it, carries typeTag.
bool IsInstanceOfTag(HSQUIRRELVM v, SQInteger index, void* typeTag);
// Binds the object to the instance in slot 1: its own "__ot" table, its user
// pointer and its release hook. 1.
SQInteger BindNativeInstance(HSQUIRRELVM v, void* typeTag, void* object, SQRELEASEHOOK hook);
void FillObjectTable(HSQUIRRELVM v, const SquirrelObject& instance, void* typeTag, void* object);

// The native object of type typeTag bound to the value in slot `index`, or
// null: the user pointer of an instance of that class itself, else the entry
// of the instance's "__ot" table.
void* NativeObjectOf(HSQUIRRELVM v, SQInteger index, void* typeTag);
// For a method call: the native object of `this` (slot 1) and the bytes of
// the member pointer held by the closure's free variable (the last slot),
// which is then popped so that only this and the arguments remain. Null when
// either is missing.
void* GetCallTarget(HSQUIRRELVM v, void* typeTag, void* member, std::size_t memberSize);
// The same bytes for a global function (no object).
bool GetGlobalTarget(HSQUIRRELVM v, void* function, std::size_t functionSize);

}  // namespace Vaskel::Squirrel
