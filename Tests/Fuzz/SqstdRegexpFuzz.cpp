// Fuzz target for the string library's regular-expression engine, driven the
// way scripts drive it (the `regexp` class): the input's first line is the
// pattern, the rest is the text to match, search and capture. One machine
// serves every input; a refused pattern is a script error the driver catches.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "sqstdstring.h"
#include "squirrel.h"

namespace {

// Matching is polynomial in the text length; short texts keep each run quick.
constexpr size_t kMaxText = 512;

constexpr const char* kDriver = R"(
return function(pattern, text) {
    try {
        local rex = regexp(pattern);
        rex.match(text);
        rex.subexpcount();
        foreach (start in [0, 1, text.len()]) {
            if (start > text.len()) continue;
            if (rex.search(text, start) != null) rex.capture(text, start);
        }
    } catch (e) {
    }
}
)";

struct SMachine {
    HSQUIRRELVM v = nullptr;
    HSQOBJECT driver{};

    SMachine()
    {
        v = sq_open(1024);
        sq_pushroottable(v);
        sqstd_register_stringlib(v);
        if (SQ_FAILED(sq_compilebuffer(v, kDriver, static_cast<SQInteger>(std::strlen(kDriver)), "driver",
                                       SQFalse)))
            __builtin_trap();
        sq_pushroottable(v);
        if (SQ_FAILED(sq_call(v, 1, SQTrue, SQFalse))) __builtin_trap();
        sq_getstackobj(v, -1, &driver);
        sq_addref(v, &driver);
        sq_settop(v, 0);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SMachine machine;
    HSQUIRRELVM v = machine.v;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string pattern = input.substr(0, newline);
    const std::string text =
        newline == std::string::npos ? std::string() : input.substr(newline + 1, kMaxText);
    sq_pushobject(v, machine.driver);
    sq_pushroottable(v);
    sq_pushstring(v, pattern.data(), static_cast<SQInteger>(pattern.size()));
    sq_pushstring(v, text.data(), static_cast<SQInteger>(text.size()));
    sq_call(v, 3, SQFalse, SQFalse);
    sq_settop(v, 0);
    return 0;
}
