// Natives of the base library that the interpreter loop recognises in its
// call instruction and runs there, unless the callee was replaced or bound.
#pragma once

#include "squirrel.h"

// The global suspend([value]).
SQInteger base_suspend(HSQUIRRELVM v);
// thread.wakeup([value]) and thread.getstatus().
SQInteger thread_wakeup(HSQUIRRELVM v);
SQInteger thread_getstatus(HSQUIRRELVM v);
