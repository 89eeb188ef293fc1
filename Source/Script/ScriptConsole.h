#pragma once
// The console buffer: one process-wide text that collects every compile and
// run-time error of the script machine. It is kept in memory only (it holds
// the values of script locals); its emptiness tells whether an error happened.
#include <string>

#include "squirrel.h"

namespace Vaskel {

std::string& consoleBuffer();
// printf-style; one call appends at most 2047 characters.
void consolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The machine's run-time error handler (also called directly by the host).
SQInteger scriptErrorHandler(HSQUIRRELVM v);
void compileErrorHandler(HSQUIRRELVM v, const SQChar* description, const SQChar* source, SQInteger line,
                         SQInteger column);
// The call levels and the locals of the levels 0 to 9.
void dumpCallStack(HSQUIRRELVM v);

}  // namespace Vaskel
