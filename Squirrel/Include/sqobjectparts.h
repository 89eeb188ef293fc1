#pragma once
// The machine's objects as their parts, for a host that keeps them outside
// the machine (the engine's state file) and builds them again later. It
// offers three things and no more: enumerate what an object holds, create
// objects and fill them from parts, and verify restored code and threads
// before anything can run them. Values are held through SQObjectRef, which
// counts its reference like one of the machine's own slots, so a host needs
// none of the machine's private headers.
//
// The functions take objects of the type they name; a host checks the type
// (sq_type) first, as it does for every other object it reads.
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

#include "squirrel.h"

// A counted reference to any script value (null, plain values included). It
// is a handle itself, so it passes wherever an HSQOBJECT is taken.
class SQObjectRef : public HSQOBJECT {
public:
    SQObjectRef() noexcept;
    SQObjectRef(const HSQOBJECT& object) noexcept;  // NOLINT: any handle converts
    SQObjectRef(const SQObjectRef& other) noexcept;
    SQObjectRef(SQObjectRef&& other) noexcept;
    SQObjectRef& operator=(const SQObjectRef& other) noexcept;
    SQObjectRef& operator=(SQObjectRef&& other) noexcept;
    ~SQObjectRef();

    static SQObjectRef integer(SQInteger value) noexcept;
    static SQObjectRef boolean(bool value) noexcept;
    static SQObjectRef number(SQFloat value) noexcept;

    const HSQOBJECT& handle() const noexcept { return *this; }
    void Null() noexcept;
};

inline bool sq_iscounted(const HSQOBJECT& o)
{
    return (sq_type(o) & SQOBJECT_REF_COUNTED) != 0;
}
// The identity of a counted object (its address), for sets and indexes.
inline uintptr_t sq_objectaddress(const HSQOBJECT& o)
{
    return reinterpret_cast<uintptr_t>(o._unVal.pRefCounted);
}

// ---- enumerating ----------------------------------------------------------------

using SQPartVisitor = void (*)(void* context, const HSQOBJECT& part);
using SQSlotVisitor = void (*)(void* context, const HSQOBJECT& key, const HSQOBJECT& value);

// Every value the object refers to, in a fixed order: its delegate, then
// array values, table keys and values, instance and class members (except
// nested classes), a closure's default parameters, free variables and
// prototype, a prototype's names, literals, parameters, nested functions and
// free-variable sources. Objects of other types hold no parts.
void sq_visitparts(const HSQOBJECT& o, SQPartVisitor visit, void* context);

// A table's slots in node order; with realValues, weak references stand for
// their targets.
void sq_visittable(const HSQOBJECT& table, bool realValues, SQSlotVisitor visit, void* context);
// A class's members; for an instance, its class's keys with the instance's
// own values (null where the instance has none).
void sq_visitmembers(const HSQOBJECT& classOrInstance, SQSlotVisitor visit, void* context);

template <class F>
void sq_visitparts(const HSQOBJECT& o, F&& visit)
{
    sq_visitparts(
        o, [](void* f, const HSQOBJECT& part) { (*static_cast<std::remove_reference_t<F>*>(f))(part); },
        &visit);
}
template <class F>
void sq_visittable(const HSQOBJECT& table, bool realValues, F&& visit)
{
    sq_visittable(
        table, realValues,
        [](void* f, const HSQOBJECT& key, const HSQOBJECT& value) {
            (*static_cast<std::remove_reference_t<F>*>(f))(key, value);
        },
        &visit);
}
template <class F>
void sq_visitmembers(const HSQOBJECT& classOrInstance, F&& visit)
{
    sq_visitmembers(
        classOrInstance,
        [](void* f, const HSQOBJECT& key, const HSQOBJECT& value) {
            (*static_cast<std::remove_reference_t<F>*>(f))(key, value);
        },
        &visit);
}

std::string_view sq_stringbytes(const HSQOBJECT& string);
SQObjectRef sq_roottableof(HSQUIRRELVM v);
SQInteger sq_tableslotcount(const HSQOBJECT& table);
SQObjectRef sq_tabledelegate(const HSQOBJECT& table);  // null when it has none
bool sq_gettableslot(const HSQOBJECT& table, const HSQOBJECT& key, SQObjectRef& value);
std::vector<SQObjectRef> sq_arrayvalues(const HSQOBJECT& array);
bool sq_getinstancemember(const HSQOBJECT& instance, const HSQOBJECT& key, SQObjectRef& value);
SQObjectRef sq_weakreftarget(const HSQOBJECT& weakref);  // null once the target is gone

struct SQClosureParts {
    SQObjectRef function;  // the prototype
    SQObjectRef env;       // weak reference to the bound environment, or null
    std::vector<SQObjectRef> outerValues;
    std::vector<SQObjectRef> defaultParams;
};
SQClosureParts sq_closureparts(const HSQOBJECT& closure);

// What a prototype is created with: the sizes of its parts.
struct SQFunctionCounts {
    SQInteger instructions = 0, literals = 0, parameters = 0, functions = 0, outerValues = 0, lineInfos = 0,
              localVars = 0, defaultParams = 0;
};
struct SQLocalVarPart {
    SQObjectRef name;
    SQUnsignedInteger startOp = 0, endOp = 0, position = 0;
};
struct SQLineInfoPart {
    SQInteger line = 0, op = 0;
};
// type: 0 a local of the enclosing function, 1 a symbol, 2 an enclosing free variable.
struct SQOuterVarPart {
    uint32_t type = 0;
    SQObjectRef name;
    SQObjectRef source;
};
inline constexpr uint32_t SQ_OUTERVAR_LAST_TYPE = 2;
// Bytes per instruction in `code`, as the closure stream stores them: the
// 32-bit argument (little-endian), then the opcode and the three 8-bit
// arguments.
inline constexpr size_t SQ_INSTRUCTION_BYTES = 8;
struct SQFunctionParts {
    SQObjectRef sourceName, name;
    std::vector<uint8_t> code;
    SQInteger stackSize = 0;
    bool generator = false, varParams = false;
    std::vector<SQLocalVarPart> localVars;
    std::vector<SQLineInfoPart> lineInfos;
    std::vector<SQObjectRef> literals, parameters, functions;
    std::vector<SQOuterVarPart> outerValues;
    std::vector<SQInteger> defaultParams;
};
SQFunctionCounts sq_functioncounts(const HSQOBJECT& proto);
SQFunctionParts sq_functionparts(const HSQOBJECT& proto);

struct SQFramePart {
    int32_t traps = 0, previousBase = 0, previousTop = 0, target = -1, calls = 0;
    bool root = false;
    uint16_t varargsSize = 0, varargsBase = 0;
    uint32_t ip = 0;  // instruction index in the closure's prototype
    SQObjectRef closure;
};
struct SQThreadParts {
    std::vector<SQObjectRef> stack;
    SQInteger top = 0, stackBase = 0;
    bool suspended = false, suspendedRoot = false;
    SQInteger suspendedTarget = -1, suspendedTraps = 0;
    uint16_t suspendVarargsSize = 0, suspendVarargsBase = 0;
    SQInteger nativeCalls = 0;
    SQObjectRef tempRegister;
    std::vector<SQObjectRef> varargs;
    std::vector<SQFramePart> frames;
    SQInteger allocatedFrames = 0;  // capacity of the frame storage (informational)
    SQInteger frameStorage = 0;     // frames the storage holds (informational)
};
SQThreadParts sq_threadparts(const HSQOBJECT& thread);

// ---- creating -------------------------------------------------------------------

SQInteger sq_maxstackslots();
SQInteger sq_maxcallframes();

SQObjectRef sq_makestring(HSQUIRRELVM v, std::string_view bytes);
SQObjectRef sq_makearray(HSQUIRRELVM v);
SQObjectRef sq_maketable(HSQUIRRELVM v);
// A weak reference to a counted object; null for anything else.
SQObjectRef sq_makeweakref(const HSQOBJECT& target);
// A prototype of these sizes whose parts are all empty (counts must not be negative).
SQObjectRef sq_makefunction(const SQFunctionCounts& counts);
SQObjectRef sq_makeclosure(HSQUIRRELVM v, const HSQOBJECT& proto);
// A thread of v's machine with this many stack slots; null when it cannot be made.
SQObjectRef sq_makethread(HSQUIRRELVM v, SQInteger slots);

bool sq_settableslot(const HSQOBJECT& table, const HSQOBJECT& key, const HSQOBJECT& value);
void sq_settabledelegate(const HSQOBJECT& table, const HSQOBJECT& delegate);
void sq_setarrayvalues(const HSQOBJECT& array, const std::vector<SQObjectRef>& values);
bool sq_setinstancemember(const HSQOBJECT& instance, const HSQOBJECT& key, const HSQOBJECT& value);
void sq_setclosureparts(const HSQOBJECT& closure, const HSQOBJECT& env,
                        const std::vector<SQObjectRef>& outerValues,
                        const std::vector<SQObjectRef>& defaultParams);
// False (and nothing set) when a list's size differs from the prototype's
// counts or a free variable's type is unknown.
bool sq_setfunctionparts(const HSQOBJECT& proto, const SQFunctionParts& parts);
// Drops every reference the prototype holds, so that prototypes that refer to
// each other in a cycle (which the collector does not trace) can be freed.
void sq_clearfunctionparts(const HSQOBJECT& proto);
// False (and nothing set) when the stack or the frames exceed the machine's
// limits, the top or base lies outside the stack, or a frame is not a script
// closure's or points past its code. The rest is checked by sq_verifythread
// once the prototypes are complete.
bool sq_setthreadparts(const HSQOBJECT& thread, const SQThreadParts& parts);

// ---- verifying ------------------------------------------------------------------

// The bytecode verifier on a prototype and its nested functions: operands in
// range, jumps inside the code, a final return.
bool sq_verifyfunction(const HSQOBJECT& proto, const SQChar** error = nullptr);
// A restored thread agrees with its prototypes: every frame's registers,
// previous base and top, result target and variable arguments lie inside the
// stack, and the suspension state and native-call depth are in range.
bool sq_verifythread(const HSQOBJECT& thread);
