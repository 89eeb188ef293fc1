// A script machine for tests: the standard libraries and error reports of
// the stand-alone interpreter, with everything printed collected in a string.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "sqstdaux.h"
#include "sqstdblob.h"
#include "sqstdio.h"
#include "sqstdmath.h"
#include "sqstdstring.h"
#include "sqstdsystem.h"
#include "squirrel.h"

namespace script_test {

inline std::string& printed()
{
    static std::string text;
    return text;
}

inline void printToString(HSQUIRRELVM, const SQChar* fmt, ...)
{
    va_list vl;
    va_start(vl, fmt);
    char buf[4096];
    int n = std::vsnprintf(buf, sizeof(buf), fmt, vl);
    va_end(vl);
    if (n > 0) printed().append(buf, (size_t)std::min(n, (int)sizeof(buf) - 1));
}

using TestFiles::readBytes;

// Reader over a byte buffer for sq_readclosure.
struct ByteReader {
    const unsigned char* data;
    size_t size;
    size_t pos = 0;
    static SQInteger Read(SQUserPointer up, SQUserPointer dest, SQInteger n)
    {
        auto* r = static_cast<ByteReader*>(up);
        size_t left = r->size - r->pos;
        size_t take = (size_t)n < left ? (size_t)n : left;
        std::copy(r->data + r->pos, r->data + r->pos + take, static_cast<unsigned char*>(dest));
        r->pos += take;
        return (SQInteger)take;
    }
};

// Writer into a byte vector for sq_writeclosure.
inline SQInteger writeToVector(SQUserPointer up, SQUserPointer src, SQInteger n)
{
    auto* out = static_cast<std::vector<unsigned char>*>(up);
    const auto* p = static_cast<const unsigned char*>(src);
    out->insert(out->end(), p, p + n);
    return n;
}

class Machine {
public:
    explicit Machine(SQInteger stack = 1024)
    {
        v = sq_open(stack);
        printed().clear();
        sq_setprintfunc(v, printToString);
        sq_pushroottable(v);
        sqstd_register_bloblib(v);
        sqstd_register_iolib(v);
        sqstd_register_systemlib(v);
        sqstd_register_mathlib(v);
        sqstd_register_stringlib(v);
        sqstd_seterrorhandlers(v);
        sq_pop(v, 1);
    }
    ~Machine() { sq_close(v); }
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    std::string output() const { return printed(); }

    // Compiles text and leaves the closure on the stack.
    bool compile(const std::string& text, const std::string& name = "test.nut")
    {
        return SQ_SUCCEEDED(sq_compilebuffer(v, text.c_str(), (SQInteger)text.size(), name.c_str(), SQTrue));
    }

    bool load(const std::vector<unsigned char>& stream)
    {
        ByteReader r{stream.data(), stream.size()};
        return SQ_SUCCEEDED(sq_readclosure(v, ByteReader::Read, &r));
    }

    // Calls the closure on the top with the root table as this, like the
    // interpreter, printing "Error [...]" on failure. Pops the closure.
    bool callTop(bool retval = false)
    {
        sq_pushroottable(v);
        bool ok = SQ_SUCCEEDED(sq_call(v, 1, retval ? SQTrue : SQFalse, SQTrue));
        if (!ok) printLastError();
        if (retval && ok)
            sq_remove(v, -2);
        else
            sq_pop(v, 1);
        return ok;
    }

    bool run(const std::string& text, const std::string& name = "test.nut")
    {
        if (!compile(text, name)) {
            printLastError();
            return false;
        }
        return callTop();
    }

    // Runs text and returns the value of its `return` as text.
    std::string eval(const std::string& text)
    {
        if (!compile(text)) return "<compile error: " + lastError() + ">";
        if (!callTop(true)) return "<error: " + lastError() + ">";
        sq_tostring(v, -1);
        const SQChar* s = "";
        sq_getstring(v, -1, &s);
        std::string r = s;
        sq_pop(v, 2);
        return r;
    }

    std::string lastError()
    {
        sq_getlasterror(v);
        const SQChar* err = "";
        std::string r = SQ_SUCCEEDED(sq_getstring(v, -1, &err)) ? err : "(not a string)";
        sq_pop(v, 1);
        return r;
    }

    void printLastError() { printed() += "Error [" + lastError() + "]\n"; }

    // Registers a native function as a root-table global.
    void defineFunction(const char* name, SQFUNCTION f, SQInteger nparams = 0, const char* mask = nullptr)
    {
        sq_pushroottable(v);
        sq_pushstring(v, name, -1);
        sq_newclosure(v, f, 0);
        sq_setparamscheck(v, nparams, mask);
        sq_setnativeclosurename(v, -1, name);
        sq_createslot(v, -3);
        sq_pop(v, 1);
    }

    HSQUIRRELVM v;
};

}  // namespace script_test
