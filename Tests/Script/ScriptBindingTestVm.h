#pragma once
// A script machine installed as the binding machine, with helpers that run
// script text and report the error a failed run left.
#include <string>

#include "RunScriptText.h"
#include "Script/ScriptBinding.h"
#include "Script/SquirrelObject.h"
#include "sqstdaux.h"
#include "squirrel.h"

class ScriptBindingTestVm {
public:
    ScriptBindingTestVm()
    {
        v = sq_open(1024);
        Vaskel::Squirrel::InstallScriptVm(v);
    }
    ~ScriptBindingTestVm()
    {
        Vaskel::Squirrel::RemoveScriptVm();
        sq_close(v);
    }
    ScriptBindingTestVm(const ScriptBindingTestVm&) = delete;
    ScriptBindingTestVm& operator=(const ScriptBindingTestVm&) = delete;

    // Runs the text; "" on success, else the error text ("<not a string>" for other values).
    std::string run(const std::string& source) { return Harness::runScriptText(v, source, "test.nut"); }

    std::string lastError()
    {
        sq_getlasterror(v);
        const SQChar* text = nullptr;
        std::string error = SQ_SUCCEEDED(sq_getstring(v, -1, &text)) ? text : "<not a string>";
        sq_pop(v, 1);
        return error;
    }

    Vaskel::Squirrel::SquirrelObject global(const char* name)
    {
        return Vaskel::Squirrel::GetRootTable().GetValue(name);
    }

    HSQUIRRELVM v = nullptr;
};
