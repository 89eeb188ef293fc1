// Closure streams from outside: loading must either succeed (and the loaded
// function can be written back) or fail with an error, never crash. Loaded
// code that cannot loop (no backward jumps, and no tail calls, with which a
// function that calls itself loops in one frame) is also run: the verifier
// has to make any such bytecode safe to execute. Such code can still
// recurse, which ends at the machine's call limit, and a string doubled at
// every level of a recursion outgrows any memory, so each input runs under a
// cap on the machine's memory: past it, allocations fail and the script ends
// in "out of memory", as it would on a machine without memory left.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sqclosure.h"
#include "sqfuncproto.h"
#include "squirrel.h"
#include "squtils.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

SQInteger readBytes(SQUserPointer up, SQUserPointer dest, SQInteger n)
{
    auto* r = static_cast<Reader*>(up);
    size_t left = r->size - r->pos;
    size_t take = static_cast<size_t>(n) < left ? static_cast<size_t>(n) : left;
    for (size_t i = 0; i < take; i++) static_cast<uint8_t*>(dest)[i] = r->data[r->pos + i];
    r->pos += take;
    return static_cast<SQInteger>(take);
}

SQInteger writeBytes(SQUserPointer up, SQUserPointer src, SQInteger n)
{
    auto* out = static_cast<std::vector<uint8_t>*>(up);
    const auto* p = static_cast<const uint8_t*>(src);
    out->insert(out->end(), p, p + n);
    return n;
}

constexpr SQInteger kMemoryCap = SQInteger(64) << 20;

bool canLoop(const SQFunctionProto* f)
{
    for (SQInteger i = 0; i < f->_ninstructions; i++) {
        const SQInstruction& in = f->_instructions[i];
        switch (in.op) {
            case _OP_JMP:
            case _OP_JNZ:
            case _OP_JZ:
            case _OP_AND:
            case _OP_OR:
            case _OP_FOREACH:
            case _OP_POSTFOREACH:
            case _OP_PUSHTRAP:
                if (in._arg1 <= 0) return true;
                break;
            case _OP_TAILCALL:
                return true;
            default:
                break;
        }
    }
    for (SQInteger i = 0; i < f->_nfunctions; i++) {
        if (canLoop(_funcproto(f->_functions[i]))) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sq_vm_setallocationlimit(kMemoryCap);
    HSQUIRRELVM v = sq_open(256);
    Reader r{data, size, 0};
    if (SQ_SUCCEEDED(sq_readclosure(v, readBytes, &r))) {
        std::vector<uint8_t> out;
        sq_writeclosure(v, writeBytes, &out);
        HSQOBJECT closure;
        sq_getstackobj(v, -1, &closure);
        if (!canLoop(_closure(closure)->Proto())) {
            sq_pushroottable(v);
            sq_call(v, 1, SQFalse, SQFalse);
        }
    }
    sq_close(v);
    sq_vm_setallocationlimit(-1);
    return 0;
}
