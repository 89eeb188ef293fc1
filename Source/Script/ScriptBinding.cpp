/*
 * Holds the single current machine and everything that depends on it: the cached root table, an
 * optional reference to the machine's thread, and the progress of one script call being assembled.
 * Changing the machine first drops the handles taken from the old one. The Create functions build
 * a value on the machine's stack, attach a handle to it and restore the stack. A script call goes
 * through a Begin function, PushParam for each argument in order, and EndCall.
 */
#include "Script/ScriptBinding.h"

#include <cstdio>
#include <memory>

#include "Script/SquirrelError.h"

namespace Vaskel::Squirrel {

namespace {

// vmRefEmpty is true when no reference to the machine is held, which covers both an installed
// machine and no machine at all.
struct SBindingState {
    HSQUIRRELVM vm = nullptr;
    std::unique_ptr<SquirrelObject> rootTable;
    SquirrelObject vmRef;
    bool vmRefEmpty = true;
    int callState = -1;  // -1: no call assembled; else 1 (this) + arguments pushed
};

SBindingState& state()
{
    // Never destroyed: handles that outlive the machine must still find "no machine".
    static SBindingState* binding = new SBindingState;
    return *binding;
}

// Must run while binding.vm still names the old machine, because handles work on the current one.
// Callers change vm only afterwards.
void releaseCurrentMachine()
{
    SBindingState& binding = state();
    binding.rootTable.reset();
    if (!binding.vmRefEmpty) binding.vmRef.Reset();
}

}  // namespace

HSQUIRRELVM BindingVm()
{
    return state().vm;
}

void InstallScriptVm(HSQUIRRELVM v)
{
    SBindingState& binding = state();
    // Installing the same machine again keeps the cached root table and any call being assembled.
    if (v && v == binding.vm) return;
    releaseCurrentMachine();
    binding.vmRefEmpty = true;
    binding.vm = v;
    binding.callState = -1;
}

void RemoveScriptVm()
{
    SBindingState& binding = state();
    releaseCurrentMachine();
    binding.vmRefEmpty = true;
    binding.vm = nullptr;
    binding.callState = -1;
}

bool InitScriptVm(HSQUIRRELVM v)
{
    SBindingState& binding = state();
    if (v == binding.vm) return true;
    releaseCurrentMachine();
    binding.vmRefEmpty = false;
    // vm is set before the attach, since handle operations go to the current machine.
    binding.vm = v;
    binding.vmRef.AttachToThread(v);
    return true;
}

// Remembers how the previous machine was held as well as which it was, so that the destructor can
// restore it the same way.
ScopedScriptVm::ScopedScriptVm(HSQUIRRELVM v) : previous(state().vm), previousWasInstalled(state().vmRefEmpty)
{
    if (v != previous) InitScriptVm(v);
}

ScopedScriptVm::~ScopedScriptVm()
{
    SBindingState& binding = state();
    if (binding.vm == previous) return;
    // A machine that was installed comes back without a reference; going through InitScriptVm
    // would make the binding hold one.
    if (previousWasInstalled) {
        releaseCurrentMachine();
        binding.vmRefEmpty = true;
        binding.vm = previous;
    } else {
        InitScriptVm(previous);
    }
}

SquirrelObject& GetRootTable()
{
    SBindingState& binding = state();
    // Filled on first use and kept until the machine changes. Without a machine an empty handle is
    // cached, which the next install drops.
    if (!binding.rootTable) {
        binding.rootTable = std::make_unique<SquirrelObject>();
        if (binding.vm) {
            sq_pushroottable(binding.vm);
            binding.rootTable->AttachToStackObject(-1);
            sq_pop(binding.vm, 1);
        }
    }
    return *binding.rootTable;
}

SquirrelObject CopyRootTable()
{
    return GetRootTable();
}

void NewScriptTable(SquirrelObject& target)
{
    HSQUIRRELVM v = BindingVm();
    if (!v) return target.Reset();
    sq_newtable(v);
    // Attached before the pop: afterwards index -1 would name another value.
    target.AttachToStackObject(-1);
    sq_pop(v, 1);
}

SquirrelObject CreateTable()
{
    SquirrelObject table;
    NewScriptTable(table);
    return table;
}

void NewScriptArray(SquirrelObject& target, int size)
{
    HSQUIRRELVM v = BindingVm();
    if (!v || size < 0) return target.Reset();
    sq_newarray(v, size);
    target.AttachToStackObject(-1);
    sq_pop(v, 1);
}

SquirrelObject CreateArray(int size)
{
    SquirrelObject array;
    NewScriptArray(array, size);
    return array;
}

SquirrelObject CreateFunction(SQFUNCTION f, const char* name, const char* typeMask)
{
    constexpr std::size_t kMaskCapacity = 64;
    constexpr std::size_t kLongestMask = 58;
    HSQUIRRELVM v = BindingVm();
    SquirrelObject closure;
    if (!v) return closure;
    char mask[kMaskCapacity] = "t|y|x";
    bool checked = true;
    if (typeMask && typeMask[0] == '*') {
        checked = false;
    } else if (typeMask) {
        // The prefix "t|y|x" takes 5 characters, so 5 + 58 and the terminator exactly fill the 64
        // bytes. The check comes before the first push, so a throw leaves the stack untouched.
        if (std::char_traits<char>::length(typeMask) > kLongestMask) {
            throw SquirrelError("CreateFunction: typeMask string too long.");
        }
        std::snprintf(mask, sizeof mask, "t|y|x%s", typeMask);
    }
    sq_pushstring(v, name, -1);
    sq_newclosure(v, f, 0);
    closure.AttachToStackObject(-1);
    if (checked) sq_setparamscheck(v, SQ_MATCHTYPEMASKSTRING, mask);
    sq_setnativeclosurename(v, -1, name);
    // Name and closure lie above the target, which puts it at -3. The new slot consumes both,
    // leaving the target on top again.
    sq_newslot(v, -3, SQFalse);
    return closure;
}

SquirrelObject CreateFunctionIn(const SquirrelObject& target, SQFUNCTION f, const char* name,
                                const char* typeMask)
{
    HSQUIRRELVM v = BindingVm();
    if (!v) return SquirrelObject();
    sq_pushobject(v, target.GetObjectHandle());
    SQInteger top = sq_gettop(v);
    try {
        SquirrelObject closure = CreateFunction(f, name, typeMask);
        // top counts the pushed target, so top - 1 is the caller's own height, restored on the
        // throwing path too.
        sq_settop(v, top - 1);
        return closure;
    } catch (...) {
        sq_settop(v, top - 1);
        throw;
    }
}

bool BeginCall(const SquirrelObject& function)
{
    SBindingState& binding = state();
    if (binding.callState >= 0 || !binding.vm) return false;
    // Starts at 1 because the machine counts `this`, here the root table, as a parameter.
    binding.callState = 1;
    sq_pushobject(binding.vm, function.GetObjectHandle());
    sq_pushobject(binding.vm, GetRootTable().GetObjectHandle());
    return true;
}

bool BeginCallWithThis(const SquirrelObject& function, const SquirrelObject& self)
{
    SBindingState& binding = state();
    if (binding.callState >= 0) throw SquirrelError("call already initialized");
    if (!binding.vm) return false;
    binding.callState = 1;
    sq_pushobject(binding.vm, function.GetObjectHandle());
    sq_pushobject(binding.vm, self.GetObjectHandle());
    return true;
}

void PushParam(const SquirrelObject& value)
{
    SBindingState& binding = state();
    if (binding.callState < 0) throw SquirrelError("call not initialized");
    sq_pushobject(binding.vm, value.GetObjectHandle());
    ++binding.callState;
}

SquirrelObject EndCall()
{
    SBindingState& binding = state();
    SquirrelObject result;
    if (binding.callState < 0) return result;
    HSQUIRRELVM v = binding.vm;
    SQInteger parameters = binding.callState;
    binding.callState = -1;  // the call may assemble calls of its own
    SQInteger top = sq_gettop(v);
    // With two arguments, parameters is 3 and the call occupies 4 slots, the function included. A
    // failure cuts the stack back by those 4; a success leaves the function and the result, hence
    // the pop of 2 below.
    if (SQ_FAILED(sq_call(v, parameters, SQTrue, SQTrue))) {
        sq_settop(v, top - parameters - 1);
        throw SquirrelError::fromMachine(v);
    }
    result.AttachToStackObject(-1);
    sq_pop(v, 2);
    return result;
}

}  // namespace Vaskel::Squirrel
