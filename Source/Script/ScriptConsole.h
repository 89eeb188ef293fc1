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

// The first error since the console buffer was last emptied, in English for
// the game's developer: where it happened, the message, the call levels and
// their locals. The values of string locals are left out (a script may hold
// a key in one); their length stands instead. Empty when no error happened.
const std::string& scriptErrorReport();
// Starts the report with `text` when the console buffer is empty, that is,
// when this is the first error since it was emptied. Call before the error
// is written into the console buffer.
void reportScriptError(const std::string& text);
// Empties the report; done wherever the console buffer is emptied.
void clearScriptErrorReport();

// The machine's run-time error handler (also called directly by the host).
SQInteger scriptErrorHandler(HSQUIRRELVM v);
// A call of the host into the machine failed and no error handler reported
// it (the machine raised the error before its handler could run: a call too
// deep to start, or memory too short to run the handler): reports the
// machine's last error as the handler would, with the call levels still in
// place, and discards the saves still open as the handler does. Does nothing
// when an error was reported already.
void reportUnhandledScriptError(HSQUIRRELVM v);
void compileErrorHandler(HSQUIRRELVM v, const SQChar* description, const SQChar* source, SQInteger line,
                         SQInteger column);
// The call levels and the locals of the levels 0 to 9.
void dumpCallStack(HSQUIRRELVM v);

}  // namespace Vaskel
