/*
 * Lets a test call script code by name and read the results as C++ values from the VM's stack.
 * call() and method() push the function and its this, then finishCall() pushes the arguments, runs
 * it and leaves just the result on top, where the reading helpers look by default. Results pile up
 * until reset() or a pop drops them, and after a failed call lastError() has the message. Printed
 * text gathers in output, which reset() does not clear.
 */
#pragma once
// A script VM with the standard libraries registered, and helpers that call
// script functions and methods through the public API.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "sqstdaux.h"
#include "sqstdblob.h"
#include "sqstdio.h"
#include "sqstdmath.h"
#include "sqstdstring.h"
#include "sqstdsystem.h"
#include "squirrel.h"

struct Null {};
struct Slot {  // the value at an absolute stack slot
    SQInteger index;
};
using Arg = std::variant<SQInteger, SQFloat, const char*, bool, Null, Slot>;

class StdlibTestVm {
public:
    explicit StdlibTestVm(bool withIo = false)
    {
        v = sq_open(1024);
        // The static print() gets back to this object through the pointer, which a copy of the
        // object would leave pointing at the original.
        sq_setforeignptr(v, this);
        sq_setprintfunc(v, print);
        // The register functions add to the table on top of the stack, so the root table has to
        // stay there until the last one is done.
        sq_pushroottable(v);
        sqstd_register_bloblib(v);
        sqstd_register_systemlib(v);
        sqstd_register_mathlib(v);
        sqstd_register_stringlib(v);
        if (withIo) sqstd_register_iolib(v);
        sq_pop(v, 1);
        base = sq_gettop(v);
    }
    ~StdlibTestVm() { sq_close(v); }
    StdlibTestVm(const StdlibTestVm&) = delete;
    StdlibTestVm& operator=(const StdlibTestVm&) = delete;

    // Calls the root-table function `name` with the root table as `this`.
    // On success the result is on the top of the stack.
    bool call(const char* name, const std::vector<Arg>& args = {})
    {
        sq_pushroottable(v);
        sq_pushstring(v, name, -1);
        if (SQ_FAILED(sq_get(v, -2))) {
            sq_pop(v, 1);
            return false;
        }
        // The function now lies above the root table used for the lookup; finishCall() expects
        // just the function and its this.
        sq_remove(v, -2);
        sq_pushroottable(v);
        return finishCall(args);
    }

    // Calls obj.method(args) for the object at stack slot `obj`.
    bool method(SQInteger obj, const char* name, const std::vector<Arg>& args = {})
    {
        // Pushing the name shifts negative indexes, so the slot is fixed first: with three values
        // on the stack, -1 becomes 3 + -1 + 1 = 3.
        SQInteger absolute = obj < 0 ? sq_gettop(v) + obj + 1 : obj;
        sq_pushstring(v, name, -1);
        if (SQ_FAILED(sq_get(v, absolute))) return false;
        sq_push(v, absolute);
        return finishCall(args);
    }

    // Compiles and runs script text with the root table as `this`.
    bool run(const std::string& source, const char* name = "test.nut")
    {
        if (SQ_FAILED(
                sq_compilebuffer(v, source.c_str(), static_cast<SQInteger>(source.size()), name, SQTrue))) {
            return false;
        }
        sq_pushroottable(v);
        bool ok = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue));
        // The call takes its this but leaves the compiled function, whether it succeeds or fails.
        sq_pop(v, 1);
        return ok;
    }

    std::string lastError()
    {
        sq_getlasterror(v);
        const SQChar* s = nullptr;
        std::string text = SQ_SUCCEEDED(sq_getstring(v, -1, &s)) ? s : "<not a string>";
        sq_pop(v, 1);
        return text;
    }

    std::string string(SQInteger idx = -1)
    {
        const SQChar* s = nullptr;
        // Taking the length from the VM keeps text after an embedded zero byte.
        return SQ_SUCCEEDED(sq_getstring(v, idx, &s))
                   ? std::string(s, static_cast<size_t>(sq_getsize(v, idx)))
                   : "<not a string>";
    }
    SQInteger integer(SQInteger idx = -1)
    {
        // Stays as the result when the value can't be read, so that a comparison fails visibly.
        SQInteger i = -12345;
        sq_getinteger(v, idx, &i);
        return i;
    }
    SQFloat number(SQInteger idx = -1)
    {
        SQFloat f = -12345;
        sq_getfloat(v, idx, &f);
        return f;
    }
    SQObjectType type(SQInteger idx = -1) { return sq_gettype(v, idx); }

    // The integer slot `key` of the table at idx.
    SQInteger field(SQInteger idx, const char* key)
    {
        SQInteger absolute = idx < 0 ? sq_gettop(v) + idx + 1 : idx;
        sq_pushstring(v, key, -1);
        if (SQ_FAILED(sq_get(v, absolute))) return -12345;
        SQInteger i = integer();
        sq_pop(v, 1);
        return i;
    }

    // Drops everything pushed since construction.
    void reset() { sq_settop(v, base); }

    std::string output;
    HSQUIRRELVM v;

private:
    bool finishCall(const std::vector<Arg>& args)
    {
        for (const Arg& arg : args) push(arg);
        // The count includes this: two arguments make three. The function itself stays below, so
        // both outcomes remove it.
        if (SQ_FAILED(sq_call(v, static_cast<SQInteger>(args.size()) + 1, SQTrue, SQFalse))) {
            sq_pop(v, 1);
            return false;
        }
        sq_remove(v, -2);
        return true;
    }

    void push(const Arg& arg)
    {
        if (auto* i = std::get_if<SQInteger>(&arg)) sq_pushinteger(v, *i);
        if (auto* f = std::get_if<SQFloat>(&arg)) sq_pushfloat(v, *f);
        if (auto* s = std::get_if<const char*>(&arg)) sq_pushstring(v, *s, -1);
        if (auto* b = std::get_if<bool>(&arg)) sq_pushbool(v, *b ? SQTrue : SQFalse);
        if (std::holds_alternative<Null>(arg)) sq_pushnull(v);
        if (auto* slot = std::get_if<Slot>(&arg)) sq_push(v, slot->index);
    }

    static void print(HSQUIRRELVM vm, const SQChar* format, ...)
    {
        auto* self = static_cast<StdlibTestVm*>(sq_getforeignptr(vm));
        va_list args;
        va_start(args, format);
        char buffer[4096];
        int n = std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        // vsnprintf returns the full length even when it cuts the text: of 5000 characters, the
        // 4095 in the buffer are appended.
        if (n > 0) self->output.append(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
    }

    SQInteger base = 0;
};
