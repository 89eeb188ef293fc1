#pragma once
// The `stream` base class that blobs and files share, and the helper that
// declares a class derived from it.
#include "sqstdio.h"
#include "squirrel.h"

// The stream behind `this` (stack slot 1): fails with a script error when `this`
// is not a stream instance or its stream is missing or closed.
SQRESULT sqstd_getstream(HSQUIRRELVM v, SQStream*& stream);

// Declares class `name` (registry key `regName`, type tag `typetag`) derived from
// `stream`, with the given methods, into the table on the top of the stack, and
// registers `globals` beside it. Creates the `stream` class on first use.
SQRESULT sqstd_declarestream(HSQUIRRELVM v, const SQChar* name, SQUserPointer typetag, const SQChar* regName,
                             const SQRegFunction* methods, const SQRegFunction* globals);
