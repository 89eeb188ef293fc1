/*
 * Implements script value handles on top of the machine's stack: an operation pushes the held
 * value, works on it by stack index and pops what it pushed. Every operation that needs the
 * machine asks BindingVm() for it afresh, and without one it gives up with a null, zero or
 * unchanged result. The raw setters share one helper and the delegating lookups another, which
 * differ in who cleans the stack. A value reaches a handle by being counted first, and only then
 * is the old value released. GetSlot, BeginIteration and Next deliberately leave entries behind
 * for the caller.
 */
#include "Script/SquirrelObject.h"

#include <cstdio>

#include "Script/ClassType.h"
#include "Script/ScriptBinding.h"
#include "Script/ScriptVariables.h"

namespace Vaskel::Squirrel {

namespace {

HSQOBJECT emptyHandle()
{
    HSQOBJECT o;
    sq_resetobject(&o);
    return o;
}

void pushKey(HSQUIRRELVM v, const char* key)
{
    sq_pushstring(v, key, -1);
}
void pushKey(HSQUIRRELVM v, int key)
{
    sq_pushinteger(v, key);
}

// Pushes this, the key and the value, raw-sets and restores the top.
template <class Key, class PushValue>
int rawSet(const HSQOBJECT& self, Key key, PushValue pushValue)
{
    // Zero comes back both without a machine and on a refused set. Restoring the saved top covers
    // both outcomes of sq_rawset, whatever it left of the key and value.
    HSQUIRRELVM v = BindingVm();
    if (!v) return 0;
    SQInteger top = sq_gettop(v);
    sq_pushobject(v, self);
    pushKey(v, key);
    pushValue(v);
    bool ok = SQ_SUCCEEDED(sq_rawset(v, -3));
    sq_settop(v, top);
    return ok ? 1 : 0;
}

// On success sq_get replaces the key with the value, so two entries remain; on failure it drops
// the key and one remains. Without a machine the result is also 0 but nothing was pushed, so
// callers check BindingVm() themselves before they pop.
template <class Key>
int getSlot(const HSQOBJECT& self, Key key)
{
    HSQUIRRELVM v = BindingVm();
    if (!v) return 0;
    sq_pushobject(v, self);
    pushKey(v, key);
    if (SQ_SUCCEEDED(sq_get(v, -2))) return 1;
    sq_throwerror(v, "the index doesn't exist");
    return 0;
}

template <class Key>
SquirrelObject getValue(const SquirrelObject& self, Key key)
{
    SquirrelObject value;
    HSQUIRRELVM v = BindingVm();
    if (!v) return value;
    if (self.GetSlot(key)) {
        // The handle takes its own reference before the pop, since the stack may hold the only
        // other one.
        value.AttachToStackObject(-1);
        sq_pop(v, 2);
    } else {
        sq_pop(v, 1);
    }
    return value;
}

}  // namespace

SquirrelObject::SquirrelObject() : handle(emptyHandle()) {}

SquirrelObject::SquirrelObject(const HSQOBJECT& raw) : handle(raw)
{
    if (HSQUIRRELVM v = BindingVm()) sq_addref(v, &handle);
}

SquirrelObject::SquirrelObject(const SquirrelObject& other) : SquirrelObject(other.handle) {}

SquirrelObject& SquirrelObject::operator=(const SquirrelObject& other)
{
    // Counting the source before Reset makes self-assignment work: a value with one reference goes
    // 1, 2, 1 and never reaches zero. The local copy is needed because Reset clears other.handle
    // when both are the same object.
    HSQOBJECT copy = other.handle;
    if (HSQUIRRELVM v = BindingVm()) sq_addref(v, &copy);
    Reset();
    handle = copy;
    return *this;
}

SquirrelObject& SquirrelObject::operator=(int value)
{
    Reset();
    handle._type = OT_INTEGER;
    // Clears the whole union first, so bytes that a narrower integer member doesn't cover are zero
    // too.
    handle._unVal.raw = 0;
    handle._unVal.nInteger = value;
    return *this;
}

SquirrelObject::~SquirrelObject()
{
    Reset();
}

void SquirrelObject::Reset()
{
    if (HSQUIRRELVM v = BindingVm()) {
        sq_release(v, &handle);
    } else if (handle._type != OT_NULL && handle._unVal.raw != 0) {
        std::fputs("SquirrelObject::~SquirrelObject - Cannot release\n", stdout);
    }
    // The handle becomes null, so a second Reset or the destructor cannot release the same
    // reference twice.
    sq_resetobject(&handle);
}

void SquirrelObject::Assign(const SquirrelObject& other)
{
    HSQUIRRELVM v = BindingVm();
    if (!v) return Reset();
    sq_pushobject(v, other.handle);
    AttachToStackObject(-1);
    sq_pop(v, 1);
}

void SquirrelObject::AttachToStackObject(SQInteger index)
{
    HSQUIRRELVM v = BindingVm();
    if (!v) return Reset();
    HSQOBJECT value;
    // sq_getstackobj adds no reference, so the handle must count the value itself. That happens
    // before Reset, which keeps the order right even when the old and new values are the same
    // object.
    sq_getstackobj(v, index, &value);
    sq_addref(v, &value);
    Reset();
    handle = value;
}

void SquirrelObject::AttachToThread(HSQUIRRELVM thread)
{
    HSQUIRRELVM v = BindingVm();
    if (!thread || !v) return Reset();
    // The thread object is assembled by hand from its type and pointer, so nothing has to be
    // pushed on either stack. It is then counted like any other value.
    HSQOBJECT value = emptyHandle();
    value._type = OT_THREAD;
    value._unVal.pThread = thread;
    sq_addref(v, &value);
    Reset();
    handle = value;
}

SquirrelObject SquirrelObject::AssignString(const char* text)
{
    HSQUIRRELVM v = BindingVm();
    if (!v) return *this;
    sq_pushstring(v, text, -1);
    AttachToStackObject(-1);
    sq_pop(v, 1);
    // Returns a second handle with its own reference, not a reference to this one. Without a
    // machine the old value stays in place.
    return *this;
}

int SquirrelObject::SetValue(const char* key, const SquirrelObject& value)
{
    return rawSet(handle, key, [&](HSQUIRRELVM v) { sq_pushobject(v, value.handle); });
}

int SquirrelObject::SetValue(const char* key, int value)
{
    return rawSet(handle, key, [&](HSQUIRRELVM v) { sq_pushinteger(v, value); });
}

int SquirrelObject::SetValue(const char* key, float value)
{
    return rawSet(handle, key, [&](HSQUIRRELVM v) { sq_pushfloat(v, value); });
}

int SquirrelObject::SetValue(const char* key, const char* value)
{
    return rawSet(handle, key, [&](HSQUIRRELVM v) { sq_pushstring(v, value, -1); });
}

int SquirrelObject::SetValue(int key, const char* value)
{
    return rawSet(handle, key, [&](HSQUIRRELVM v) { sq_pushstring(v, value, -1); });
}

int SquirrelObject::SetUserPointer(int key, void* pointer)
{
    return rawSet(handle, key, [&](HSQUIRRELVM v) { sq_pushuserpointer(v, pointer); });
}

int SquirrelObject::NewUserData(const char* key)
{
    // The new payload is raw memory, so it is filled with a default VarRecord before anyone can
    // read it. The tag set next lets a reader tell it from other userdata.
    return rawSet(handle, key, [](HSQUIRRELVM v) {
        *static_cast<VarRecord*>(sq_newuserdata(v, sizeof(VarRecord))) = VarRecord{};
        sq_settypetag(v, -1, SqPlus::ClassType<VarRecord>::tag());
    });
}

int SquirrelObject::GetSlot(const char* key) const
{
    return getSlot(handle, key);
}
int SquirrelObject::GetSlot(int key) const
{
    return getSlot(handle, key);
}
SquirrelObject SquirrelObject::GetValue(const char* key) const
{
    return getValue(*this, key);
}
SquirrelObject SquirrelObject::GetValue(int key) const
{
    return getValue(*this, key);
}

// A slot that holds null still counts as existing, and so does one found through a delegate. The
// pop count follows GetSlot: 2 when found, 1 when missing.
int SquirrelObject::Exists(const char* key) const
{
    HSQUIRRELVM v = BindingVm();
    if (!v) return 0;
    int found = GetSlot(key);
    sq_pop(v, found ? 2 : 1);
    return found;
}

void* SquirrelObject::GetUserPointer(int key) const
{
    HSQUIRRELVM v = BindingVm();
    if (!v) return nullptr;
    SQUserPointer pointer = nullptr;
    if (GetSlot(key)) {
        if (SQ_FAILED(sq_getuserpointer(v, -1, &pointer))) pointer = nullptr;
        sq_pop(v, 2);
    } else {
        sq_pop(v, 1);
    }
    return pointer;
}

void* SquirrelObject::GetUserPointer(void* key) const
{
    HSQUIRRELVM v = BindingVm();
    if (!v) return nullptr;
    SQInteger top = sq_gettop(v);
    sq_pushobject(v, handle);
    sq_pushuserpointer(v, key);
    SQUserPointer pointer = nullptr;
    // The order matters: only after a successful raw get is the top entry the value. Unlike the
    // integer overload, this lookup does not follow delegates.
    if (SQ_FAILED(sq_rawget(v, -2)) || SQ_FAILED(sq_getuserpointer(v, -1, &pointer))) pointer = nullptr;
    sq_settop(v, top);
    return pointer;
}

// A result of 1 means the slot exists, not that it holds userdata. *payload is written only for
// userdata, so callers should set it to null beforehand. The type tag is read but not passed on.
int SquirrelObject::GetUserData(const char* key, void** payload) const
{
    HSQUIRRELVM v = BindingVm();
    if (!v) return 0;
    if (!GetSlot(key)) {
        sq_pop(v, 1);
        return 0;
    }
    SQUserPointer data = nullptr;
    SQUserPointer tag = nullptr;
    if (payload && SQ_SUCCEEDED(sq_getuserdata(v, -1, &data, &tag))) *payload = data;
    sq_pop(v, 2);
    return 1;
}

// Follows the same result rule as GetUserData, but sees only the object's own slots, not those of
// a delegate.
int SquirrelObject::RawGetUserData(const char* key, void** payload) const
{
    HSQUIRRELVM v = BindingVm();
    if (!v) return 0;
    SQInteger top = sq_gettop(v);
    sq_pushobject(v, handle);
    sq_pushstring(v, key, -1);
    bool found = SQ_SUCCEEDED(sq_rawget(v, -2));
    SQUserPointer data = nullptr;
    SQUserPointer tag = nullptr;
    if (found && payload && SQ_SUCCEEDED(sq_getuserdata(v, -1, &data, &tag))) *payload = data;
    sq_settop(v, top);
    return found ? 1 : 0;
}

int SquirrelObject::Len() const
{
    HSQUIRRELVM v = BindingVm();
    if (!v) return 0;
    switch (handle._type) {
        case OT_STRING:
        case OT_ARRAY:
        case OT_TABLE: {
            sq_pushobject(v, handle);
            SQInteger size = sq_getsize(v, -1);
            sq_pop(v, 1);
            return size;
        }
        default:
            return 0;
    }
}

void SquirrelObject::ArrayAppend(const SquirrelObject& value)
{
    HSQUIRRELVM v = BindingVm();
    if (!v || handle._type != OT_ARRAY) return;
    sq_pushobject(v, handle);
    sq_pushobject(v, value.handle);
    sq_arrayappend(v, -2);
    // sq_arrayappend has already popped the value, so one pop removes the array.
    sq_pop(v, 1);
}

int SquirrelObject::ArrayAppendInt(int value)
{
    HSQUIRRELVM v = BindingVm();
    if (!v || handle._type != OT_ARRAY) return 0;
    sq_pushobject(v, handle);
    sq_pushinteger(v, value);
    bool ok = SQ_SUCCEEDED(sq_arrayappend(v, -2));
    sq_pop(v, 1);
    return ok ? 1 : 0;
}

int SquirrelObject::ArrayAppendString(const char* text)
{
    HSQUIRRELVM v = BindingVm();
    if (!v || handle._type != OT_ARRAY) return 0;
    sq_pushobject(v, handle);
    sq_pushstring(v, text, -1);
    bool ok = SQ_SUCCEEDED(sq_arrayappend(v, -2));
    sq_pop(v, 1);
    return ok ? 1 : 0;
}

int SquirrelObject::SetDelegate(const SquirrelObject& table)
{
    HSQUIRRELVM v = BindingVm();
    if (!v || (handle._type != OT_TABLE && handle._type != OT_USERDATA)) return 0;
    // A null handle is accepted as well as a table: it removes the current delegate.
    if (table.handle._type != OT_TABLE && table.handle._type != OT_NULL) return 0;
    SQInteger top = sq_gettop(v);
    sq_pushobject(v, handle);
    sq_pushobject(v, table.handle);
    bool ok = SQ_SUCCEEDED(sq_setdelegate(v, -2));
    sq_settop(v, top);
    return ok ? 1 : 0;
}

SquirrelObject SquirrelObject::GetDelegate() const
{
    SquirrelObject result;
    HSQUIRRELVM v = BindingVm();
    if (!v || (handle._type != OT_TABLE && handle._type != OT_USERDATA)) return result;
    SQInteger top = sq_gettop(v);
    sq_pushobject(v, handle);
    // An object without a delegate yields null here, the same result as a failed call.
    if (SQ_SUCCEEDED(sq_getdelegate(v, -1))) result.AttachToStackObject(-1);
    sq_settop(v, top);
    return result;
}

void* SquirrelObject::GetInstanceUP() const
{
    HSQUIRRELVM v = BindingVm();
    if (!v || handle._type != OT_INSTANCE) return nullptr;
    sq_pushobject(v, handle);
    SQUserPointer pointer = nullptr;
    sq_getinstanceup(v, -1, &pointer, nullptr);
    sq_pop(v, 1);
    return pointer;
}

// Reads the tag from the handle itself, so it needs neither the stack nor a current machine. For
// types that carry no tag it returns 0 and leaves *tag alone.
int SquirrelObject::GetTypeTag(void** tag) const
{
    HSQOBJECT copy = handle;
    SQUserPointer value = nullptr;
    if (SQ_FAILED(sq_getobjtypetag(&copy, &value))) return 0;
    if (tag) *tag = value;
    return 1;
}

int SquirrelObject::ToInteger() const
{
    if (handle._type == OT_INTEGER) return handle._unVal.nInteger;
    // The cast drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
    if (handle._type == OT_FLOAT) return static_cast<int>(handle._unVal.fFloat);
    return 0;
}

float SquirrelObject::ToFloat() const
{
    if (handle._type == OT_FLOAT) return handle._unVal.fFloat;
    if (handle._type == OT_INTEGER) return static_cast<float>(handle._unVal.nInteger);
    return 0.0f;
}

// On success the container and a null iterator stay on the stack for Next; on 0 nothing was
// pushed. The caller pops those 2 entries when done.
int SquirrelObject::BeginIteration() const
{
    HSQUIRRELVM v = BindingVm();
    if (!v || (handle._type != OT_TABLE && handle._type != OT_ARRAY && handle._type != OT_CLASS)) return 0;
    sq_pushobject(v, handle);
    sq_pushnull(v);
    return 1;
}

int SquirrelObject::Next(SquirrelObject& key, SquirrelObject& value) const
{
    HSQUIRRELVM v = BindingVm();
    // sq_next expects the iterator on top and the container below it, so a loop body must leave
    // the stack balanced between calls. It advances the iterator and pushes key and value, and
    // only those two are popped below.
    if (!v || SQ_FAILED(sq_next(v, -2))) return 0;
    key.AttachToStackObject(-2);
    value.AttachToStackObject(-1);
    sq_pop(v, 2);
    return 1;
}

}  // namespace Vaskel::Squirrel
