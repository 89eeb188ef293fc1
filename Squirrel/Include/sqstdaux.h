// Error reporting helpers for hosts: a runtime error handler that prints the
// error, the call stack and the locals, and a compile-error handler that prints
// the position, both through the VM's print function.
#pragma once

#include "squirrel.h"

void sqstd_printcallstack(HSQUIRRELVM v);
void sqstd_seterrorhandlers(HSQUIRRELVM v);
