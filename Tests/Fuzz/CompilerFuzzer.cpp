// Feeds arbitrary bytes to the script compiler through the machine's API:
// the compiler must either compile them or report an error, never crash or
// read outside its input, and whatever it compiles must survive the trip
// through a closure stream and the bytecode verifier that loading runs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "squirrel.h"

namespace {

struct Machine {
    HSQUIRRELVM v = sq_open(1024);
    ~Machine() { sq_close(v); }
};

SQInteger appendBytes(SQUserPointer up, SQUserPointer data, SQInteger size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(up);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
    return size;
}

struct Cursor {
    const std::vector<uint8_t>* bytes;
    size_t pos = 0;
};

SQInteger readBytes(SQUserPointer up, SQUserPointer data, SQInteger size)
{
    auto* cursor = static_cast<Cursor*>(up);
    const size_t n = std::min(static_cast<size_t>(size), cursor->bytes->size() - cursor->pos);
    std::memcpy(data, cursor->bytes->data() + cursor->pos, n);
    cursor->pos += n;
    return static_cast<SQInteger>(n);
}

[[noreturn]] void fail(HSQUIRRELVM v, const char* what)
{
    const SQChar* message = "";
    sq_getlasterror(v);
    sq_getstring(v, -1, &message);
    std::fprintf(stderr, "%s: %s\n", what, message);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Machine machine;
    HSQUIRRELVM v = machine.v;
    const SQInteger top = sq_gettop(v);
    // Constants declared by one input must not change how the next compiles.
    sq_newtable(v);
    sq_setconsttable(v);
    sq_settop(v, top);
    sq_enabledebuginfo(v, size % 2 == 1 ? SQTrue : SQFalse);
    if (SQ_SUCCEEDED(sq_compilebuffer(v, reinterpret_cast<const SQChar*>(data), static_cast<SQInteger>(size),
                                      "fuzz.nut", SQFalse))) {
        std::vector<uint8_t> stream;
        if (SQ_FAILED(sq_writeclosure(v, &appendBytes, &stream))) fail(v, "compiled code cannot be written");
        Cursor cursor{&stream};
        if (SQ_FAILED(sq_readclosure(v, &readBytes, &cursor))) fail(v, "compiled code is refused on loading");
    }
    sq_settop(v, top);
    return 0;
}
