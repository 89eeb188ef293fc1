#pragma once
// Runs script text on a script machine for tests and benchmarks, and tells
// what went wrong in a form a comparison shows.
#include <string>

#include "squirrel.h"

namespace Harness {

// Compiles the text on the machine and calls it with the root table as
// `this`: "" when it ran to its end, "compile: " and the compiler's message
// when it did not compile, else the text of the error it raised
// ("<not a string>" for a value of another type). Leaves the stack as it was.
// The source name is the one the compiled functions carry.
inline std::string runScriptText(HSQUIRRELVM v, const std::string& source, const char* sourceName = "test")
{
    const SQInteger top = sq_gettop(v);
    std::string error;
    const auto lastError = [v] {
        sq_getlasterror(v);
        const SQChar* text = nullptr;
        return std::string(SQ_SUCCEEDED(sq_getstring(v, -1, &text)) ? text : "<not a string>");
    };
    if (SQ_FAILED(sq_compilebuffer(v, source.c_str(), static_cast<SQInteger>(source.size()), sourceName,
                                   SQFalse))) {
        error = "compile: " + lastError();
    } else {
        sq_pushroottable(v);
        if (SQ_FAILED(sq_call(v, 1, SQFalse, SQFalse))) error = lastError();
    }
    sq_settop(v, top);
    return error;
}

}  // namespace Harness
