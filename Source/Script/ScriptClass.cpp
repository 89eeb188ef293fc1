/*
 * Ties native C++ types to classes of the Squirrel virtual machine. A class is placed in the root
 * table with its type tag, then given a constructor and methods as native closures, which can
 * carry a function or member pointer as raw bytes in a tagged userdata. Binding an instance stores
 * the native object both as its user pointer and in a table keyed by type identity. A method call
 * then takes the pointer bytes off its stack and finds the object by one of these two ways.
 */
#include "Script/ScriptClass.h"

#include <cstring>

#include "Script/ClassType.h"
#include "Script/ScriptBinding.h"

namespace Vaskel::Squirrel {

namespace {

// Tag of the userdata that holds a native function or member pointer.
struct SNativeTarget {};

// The pointer travels as bytes because a member-function pointer cannot be cast to void* and may
// be larger than one. The tag lets takeNativeTarget tell this userdata from other userdata on the
// stack.
void pushNativeTarget(HSQUIRRELVM v, const void* bytes, std::size_t size)
{
    void* payload = sq_newuserdata(v, static_cast<SQUnsignedInteger>(size));
    std::memcpy(payload, bytes, size);
    sq_settypetag(v, -1, SqPlus::ClassType<SNativeTarget>::tag());
}

// Copies the free variable's bytes and pops it; false when it is missing.
bool takeNativeTarget(HSQUIRRELVM v, void* bytes, std::size_t size)
{
    // Squirrel pushes a closure's free variables after the arguments, so the pointer is in the top
    // slot; slot 1 is `this`, hence the minimum of two.
    SQInteger top = sq_gettop(v);
    if (top < 2 || sq_gettype(v, top) != OT_USERDATA) return false;
    SQUserPointer payload = nullptr;
    SQUserPointer tag = nullptr;
    // The size must match as well, since the copy below reads `size` bytes from the payload. A
    // failed check leaves the stack as it was.
    if (SQ_FAILED(sq_getuserdata(v, top, &payload, &tag)) || tag != SqPlus::ClassType<SNativeTarget>::tag() ||
        sq_getsize(v, top) != static_cast<SQInteger>(size)) {
        return false;
    }
    std::memcpy(bytes, payload, size);
    sq_poptop(v);
    return true;
}

void newNativeSlot(HSQUIRRELVM v, const SquirrelObject& target, const char* name, SQFUNCTION dispatch,
                   const void* bytes, std::size_t size)
{
    SQInteger top = sq_gettop(v);
    sq_pushobject(v, target.GetObjectHandle());
    sq_pushstring(v, name, -1);
    SQUnsignedInteger freeVariables = 0;
    if (bytes) {
        pushNativeTarget(v, bytes, size);
        freeVariables = 1;
    }
    sq_newclosure(v, dispatch, freeVariables);
    sq_setnativeclosurename(v, -1, name);
    // sq_newclosure has popped the free variable, so the stack holds target, name and closure, and
    // -3 is the target.
    sq_newslot(v, -3, SQFalse);
    sq_settop(v, top);
}

}  // namespace

int CreateClass(HSQUIRRELVM v, SquirrelObject& newClass, void* typeTag, const char* name,
                const char* baseName)
{
    SQInteger top = sq_gettop(v);
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    bool hasBase = false;
    if (baseName) {
        sq_pushstring(v, baseName, -1);
        // With root table, name and base name pushed, -3 is the root table. A base must therefore
        // be registered there before the classes that derive from it.
        if (SQ_FAILED(sq_get(v, -3))) {
            sq_settop(v, top);
            return 0;
        }
        hasBase = true;
    }
    if (SQ_FAILED(sq_newclass(v, hasBase ? SQTrue : SQFalse))) {
        sq_settop(v, top);
        return 0;
    }
    newClass.AttachToStackObject(-1);
    sq_settypetag(v, -1, typeTag);
    sq_newslot(v, -3, SQFalse);
    sq_settop(v, top);
    return 1;
}

SquirrelObject DefineScriptClass(HSQUIRRELVM v, void* typeTag, const char* name, const char* baseName,
                                 SQFUNCTION defaultConstructor)
{
    SQInteger top = sq_gettop(v);
    SquirrelObject scriptClass;
    if (CreateClass(v, scriptClass, typeTag, name, baseName)) {
        CreateFunctionIn(scriptClass, defaultConstructor, "constructor");
        InitClassHierarchy(scriptClass);
    }
    sq_settop(v, top);
    return scriptClass;
}

void InitClassHierarchy(const SquirrelObject& scriptClass)
{
    SquirrelObject target = scriptClass;
    if (!target.Exists("__ot")) target.SetValue("__ot", CreateTable());
    SquirrelObject lineage = target.GetValue("__ca");
    if (lineage.GetType() != OT_ARRAY) {
        lineage = CreateArray(0);
        target.SetValue("__ca", lineage);
    }
    lineage.ArrayAppend(target);
}

void RegisterConstructor(HSQUIRRELVM v, SQFUNCTION dispatch, const SquirrelObject& scriptClass)
{
    newNativeSlot(v, scriptClass, "constructor", dispatch, nullptr, 0);
}

void RegisterMethod(HSQUIRRELVM v, const char* name, SQFUNCTION dispatch, const void* member,
                    std::size_t memberSize, const SquirrelObject& scriptClass)
{
    newNativeSlot(v, scriptClass, name, dispatch, member, memberSize);
}

void RegisterGlobal(HSQUIRRELVM v, const char* name, SQFUNCTION dispatch, const void* function,
                    std::size_t functionSize)
{
    newNativeSlot(v, GetRootTable(), name, dispatch, function, functionSize);
}

bool IsInstanceOfTag(HSQUIRRELVM v, SQInteger index, void* typeTag)
{
    if (sq_gettop(v) < index || sq_gettype(v, index) != OT_INSTANCE) return false;
    SQUserPointer unused = nullptr;
    // Squirrel compares the tag with the class and then with its bases. A mismatch leaves an error
    // in the VM, which is cleared here because "no" is a normal answer.
    if (SQ_SUCCEEDED(sq_getinstanceup(v, index, &unused, typeTag))) return true;
    sq_reseterror(v);
    return false;
}

SQInteger BindNativeInstance(HSQUIRRELVM v, void* typeTag, void* object, SQRELEASEHOOK hook)
{
    SquirrelObject instance;
    instance.AttachToStackObject(1);
    FillObjectTable(v, instance, typeTag, object);
    if (sq_gettype(v, 1) == OT_INSTANCE) {
        // NativeObjectOf reads this pointer for an instance of the tagged class itself, and the
        // "__ot" table for an instance of a class derived from it.
        sq_setinstanceup(v, 1, object);
        sq_setreleasehook(v, 1, hook);
    } else {
        sq_throwerror(v, "the object is not a class instance");
    }
    return 1;
}

void FillObjectTable(HSQUIRRELVM v, const SquirrelObject& instance, void* typeTag, void* object)
{
    SquirrelObject table = CreateTable();
    SQInteger top = sq_gettop(v);
    auto setEntry = [&](void* tag) {
        sq_pushobject(v, table.GetObjectHandle());
        sq_pushinteger(v, SqPlus::ClassTypeBase::identityOf(tag));
        sq_pushuserpointer(v, object);
        sq_rawset(v, -3);
        sq_settop(v, top);
    };
    setEntry(typeTag);
    SquirrelObject target = instance;
    target.SetValue("__ot", table);
    SquirrelObject lineage = instance.GetValue("__ca");
    int count = lineage.Len();
    // InitClassHierarchy appends the class itself last, and its entry is already set through
    // typeTag, so the loop stops one short: a lineage of three visits entries 0 and 1, a lineage
    // of one visits none.
    for (int i = 0; i + 1 < count; ++i) {
        void* tag = nullptr;
        if (lineage.GetValue(i).GetTypeTag(&tag) && tag) setEntry(tag);
    }
}

void* NativeObjectOf(HSQUIRRELVM v, SQInteger index, void* typeTag)
{
    // The index must count from the bottom of the stack: it is used again after a push, which
    // would shift what a negative index refers to.
    if (sq_gettop(v) < index || sq_gettype(v, index) != OT_INSTANCE) return nullptr;
    SQUserPointer classTag = nullptr;
    SQUserPointer object = nullptr;
    sq_gettypetag(v, index, &classTag);
    if (classTag == typeTag) {
        sq_getinstanceup(v, index, &object, nullptr);
        return object;
    }
    SQInteger top = sq_gettop(v);
    sq_pushstring(v, "__ot", -1);
    if (SQ_SUCCEEDED(sq_get(v, index)) && sq_gettype(v, -1) == OT_TABLE) {
        sq_pushinteger(v, SqPlus::ClassTypeBase::identityOf(typeTag));
        if (SQ_SUCCEEDED(sq_rawget(v, -2)) && SQ_FAILED(sq_getuserpointer(v, -1, &object))) object = nullptr;
    }
    sq_settop(v, top);
    sq_reseterror(v);
    return object;
}

void* GetCallTarget(HSQUIRRELVM v, void* typeTag, void* member, std::size_t memberSize)
{
    // A null object is not returned early: the free variable is still popped, so the stack then
    // holds just `this` and the arguments.
    void* object = NativeObjectOf(v, 1, typeTag);
    if (!takeNativeTarget(v, member, memberSize)) return nullptr;
    return object;
}

bool GetGlobalTarget(HSQUIRRELVM v, void* function, std::size_t functionSize)
{
    return takeNativeTarget(v, function, functionSize);
}

}  // namespace Vaskel::Squirrel
