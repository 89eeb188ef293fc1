#pragma once
// SquirrelObject: a handle to one script value of the current binding machine
// (ScriptBinding.h). While it holds a reference-counted value it owns exactly
// one counted reference to it (sq_addref / sq_release), so the value outlives
// garbage collection for as long as the handle holds it. Copying adds a
// reference; resetting, reassigning or destroying releases one.
// Unless a comment says otherwise every operation leaves the machine's stack
// as it found it.
#include "squirrel.h"

namespace Vaskel::Squirrel {

class SquirrelObject {
public:
    SquirrelObject();
    explicit SquirrelObject(const HSQOBJECT& raw);
    SquirrelObject(const SquirrelObject& other);
    SquirrelObject& operator=(const SquirrelObject& other);
    SquirrelObject& operator=(int value);  // makes the handle an integer
    virtual ~SquirrelObject();

    void Assign(const SquirrelObject& other);  // same result as operator=, through the stack
    void AttachToStackObject(SQInteger index);
    void AttachToThread(HSQUIRRELVM v);  // refers to v's thread object
    SquirrelObject AssignString(const char* text);
    // Releases the value; without a current machine nothing can be released
    // and a held value is reported on the standard output instead.
    void Reset();

    // Raw sets (no delegation, no metamethods); 1 on success, 0 on failure.
    int SetValue(const char* key, const SquirrelObject& value);
    int SetValue(const char* key, int value);
    int SetValue(const char* key, float value);
    int SetValue(const char* key, const char* value);
    int SetValue(int key, const char* value);
    int SetUserPointer(int key, void* pointer);
    int NewUserData(const char* key);  // a tagged userdata the size of one VarRecord

    // Looks the key up with delegation. Found: this and the value are left on
    // the stack (the caller pops 2), result 1. Missing: this is left (the
    // caller pops 1), the machine's last error is "the index doesn't exist", result 0.
    int GetSlot(const char* key) const;
    int GetSlot(int key) const;
    SquirrelObject GetValue(const char* key) const;
    SquirrelObject GetValue(int key) const;
    int Exists(const char* key) const;
    void* GetUserPointer(int key) const;
    void* GetUserPointer(void* key) const;  // the same with a user-pointer key
    int GetUserData(const char* key, void** payload) const;
    int RawGetUserData(const char* key, void** payload) const;

    int Len() const;
    void ArrayAppend(const SquirrelObject& value);
    int ArrayAppendInt(int value);
    int ArrayAppendString(const char* text);
    int SetDelegate(const SquirrelObject& table);
    SquirrelObject GetDelegate() const;
    void* GetInstanceUP() const;  // no type-tag check
    int GetTypeTag(void** tag) const;
    int ToInteger() const;
    float ToFloat() const;
    int BeginIteration() const;
    int Next(SquirrelObject& key, SquirrelObject& value) const;

    SQObjectType GetType() const { return handle._type; }
    bool IsNull() const { return handle._type == OT_NULL; }
    const HSQOBJECT& GetObjectHandle() const { return handle; }

private:
    HSQOBJECT handle;
};

}  // namespace Vaskel::Squirrel
