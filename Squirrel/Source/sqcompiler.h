// The single-pass compiler: source text in, the main function out.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sqfuncstate.h"
#include "squirrel.h"

struct SQObjectPtr;

// The named compile-time constants (`const` and `enum`) that code compiled
// later in the same machine substitutes. The machine keeps them in its
// constant table; tests and tools may keep them anywhere.
class SQCompilerConstants {
public:
    enum class Lookup { None, Value, Enum, Unsupported };

    virtual ~SQCompilerConstants() = default;
    // A constant by name: a scalar (value filled), an enum, or none.
    virtual Lookup Find(const std::string& name, SQCompiledValue& value) = 0;
    // A member of the enum `name`; false when it has none of that name.
    virtual bool FindMember(const std::string& name, const std::string& member, SQCompiledValue& value) = 0;
    virtual void SetConstant(const std::string& name, const SQCompiledValue& value) = 0;
    virtual void SetEnum(const std::string& name,
                         const std::vector<std::pair<std::string, SQCompiledValue>>& members) = 0;
};

struct SQCompileResult {
    std::unique_ptr<SQCompiledFunction> main;  // set on success
    std::string error;                         // set on failure
    SQInteger line = 0;
    SQInteger column = 0;
};

// Compiles the characters delivered by rg(up) (0 ends the input). With
// lineinfo the code carries LINE instructions for the debug hook.
bool SQCompileSource(SQLEXREADFUNC rg, SQUserPointer up, const std::string& sourcename, bool lineinfo,
                     SQCompilerConstants& constants, SQCompileResult& result);

// The machine's compile entry, used by sq_compile and sq_compilebuffer:
// compiles with the machine's constant table and, on success, sets out to a
// new function prototype of the main function. On failure the message
// becomes the machine's last error and, when raiseerror is set, goes to the
// compile-error handler with the source name, line and column.
bool Compile(SQVM* vm, SQLEXREADFUNC rg, SQUserPointer up, const SQChar* sourcename, SQObjectPtr& out,
             bool raiseerror, bool lineinfo);
