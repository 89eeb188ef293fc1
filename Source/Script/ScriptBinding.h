#pragma once
// The process-wide binding state: which script machine is current, a cached
// handle of its root table and the state of the call functions with which
// native code calls script functions. Main thread only. The script host
// installs its machine when it builds it and removes it before closing it;
// every SquirrelObject operation works on the current machine.
#include "Script/SquirrelObject.h"
#include "squirrel.h"

namespace Vaskel::Squirrel {

HSQUIRRELVM BindingVm();
// Makes v the current machine (the host's own machine: no reference is held).
void InstallScriptVm(HSQUIRRELVM v);
// Forgets the current machine; handles reset afterwards release nothing.
void RemoveScriptVm();
// Makes v current and holds a reference to its thread object. True.
bool InitScriptVm(HSQUIRRELVM v);

// Makes v current for the lifetime of the guard and then restores the machine
// that was current before, so that a coroutine thread never stays current
// after the native code that ran on it returned.
class ScopedScriptVm {
public:
    explicit ScopedScriptVm(HSQUIRRELVM v);
    ~ScopedScriptVm();
    ScopedScriptVm(const ScopedScriptVm&) = delete;
    ScopedScriptVm& operator=(const ScopedScriptVm&) = delete;

private:
    HSQUIRRELVM previous;
    bool previousWasInstalled;
};

SquirrelObject& GetRootTable();
SquirrelObject CopyRootTable();
SquirrelObject CreateTable();
void NewScriptTable(SquirrelObject& target);
SquirrelObject CreateArray(int size);
void NewScriptArray(SquirrelObject& target, int size);

// Adds the native closure f as slot `name` of the table or class on the stack
// top (which stays there). The closure's parameter check is "t|y|x" (this
// only) without a mask, none for a mask starting with '*', else "t|y|x"
// followed by the mask. Throws SquirrelError for a mask over 58 characters.
SquirrelObject CreateFunction(SQFUNCTION f, const char* name, const char* typeMask = nullptr);
SquirrelObject CreateFunctionIn(const SquirrelObject& target, SQFUNCTION f, const char* name,
                                const char* typeMask = nullptr);

// One script call can be assembled at a time. BeginCall reports a call in
// progress by returning false; BeginCallWithThis and PushParam throw.
bool BeginCall(const SquirrelObject& function);
bool BeginCallWithThis(const SquirrelObject& function, const SquirrelObject& self);
void PushParam(const SquirrelObject& value);
// Calls and returns the result; throws SquirrelError with the machine's last
// error when the call fails (the stack is then as before the Begin call).
SquirrelObject EndCall();

}  // namespace Vaskel::Squirrel
