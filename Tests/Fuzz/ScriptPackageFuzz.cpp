// Precompiled script packages on outside input: every offset, length and
// constant is checked and the bytecode is verified before a closure is made.
// (Loaded closures are not run: a mutated jump may loop for ever.)
#include <cstddef>
#include <cstdint>

#include "Script/ScriptPackage.h"
#include "squirrel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HSQUIRRELVM v = sq_open(1024);
    sq_pushroottable(v);
    Vaskel::loadScriptPackage(v, data, size);
    sq_close(v);
    return 0;
}
