#pragma once
// The engine's script globals, registered into every new machine.
#include "squirrel.h"

namespace Vaskel::Squirrel {

struct SMathRegisters;

// "Suspend": asks the machine to suspend the running script; the machine's
// answer is the closure's result (a refusal raises its error).
SQInteger Suspend(HSQUIRRELVM v);

// The script host's own globals, in three runs, so that the engine can put
// the globals of the subsystems above Script between them:
// Import, PreCompile, IncludeFile, Suspend, RandomI, RandomF,
// GetScreenWidth, GetScreenHeight and SystemCall;
void registerHostGlobals(HSQUIRRELVM v);
// the save and temp roots, file copy, delete and move, CompareSqObject and
// the reference-table and state-file functions;
void registerFileGlobals(HSQUIRRELVM v);
// IsFileExist.
void registerFileQueryGlobals(HSQUIRRELVM v);

// Puts every engine name (globals and classes) into a new machine's root
// table. The engine's top installs the one registrar; without it a machine
// gets only the script host's own globals and value classes.
using ScriptNamesRegistrar = void (*)(HSQUIRRELVM v);
void setEngineNamesRegistrar(ScriptNamesRegistrar registrar);

// The registrar's names (or the host's own), then the math functions.
void registerScriptGlobals(HSQUIRRELVM v, SMathRegisters& mathRegisters);

}  // namespace Vaskel::Squirrel
