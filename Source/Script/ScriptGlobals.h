#pragma once
// The engine's script globals, registered into every new machine.
#include "squirrel.h"

namespace Vaskel::Squirrel {

struct SMathRegisters;

// "Suspend": asks the machine to suspend the running script; the machine's
// answer is the closure's result (a refusal raises its error).
SQInteger Suspend(HSQUIRRELVM v);

// The global functions, the value classes and the math functions.
void registerScriptGlobals(HSQUIRRELVM v, SMathRegisters& mathRegisters);

}  // namespace Vaskel::Squirrel
