// The string library: format, strip, split and the regexp class.
#pragma once

#include "squirrel.h"

// Formats the arguments following the format string at nformatstringidx.
// On success *output points into the VM's scratch pad (valid until the next use
// of it) and *outlen is its length.
SQRESULT sqstd_format(HSQUIRRELVM v, SQInteger nformatstringidx, SQInteger* outlen, SQChar** output);

SQRESULT sqstd_register_stringlib(HSQUIRRELVM v);
