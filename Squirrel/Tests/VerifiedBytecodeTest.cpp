// Bytecode that passes the verifier must be safe to run whatever the values
// in its registers: random functions with in-range operands (and only
// forward jumps, so that they end) run to a result or a script error.
#include <gtest/gtest.h>

#include <random>

#include "ScriptTestSupport.h"
#include "sqclosure.h"
#include "sqfuncproto.h"
#include "sqstate.h"
#include "sqstring.h"
#include "sqvm.h"

namespace {

using script_test::Machine;

// Number of registers in each random function. Register operands are drawn below it, so they run
// from 0 to 7.
const SQInteger kStack = 8;
// Instructions per function, counting the closing return in slot 23, so random ones fill slots 0
// to 22.
const SQInteger kCode = 24;

// Picks an opcode evenly from the table, then draws operands in the shape that opcode needs. Both
// nliterals and nfunctions are used as divisors and must not be zero, and index must stay below
// kCode - 1 for the same reason.
SQInstruction randomInstruction(std::mt19937& rng, SQInteger index, SQInteger nliterals, SQInteger nfunctions)
{
    auto reg = [&]() { return (SQInteger)(rng() % kStack); };
    auto lit = [&]() { return (SQInteger)(rng() % nliterals); };
    // Offsets count from the following instruction, so the farthest target is the closing return:
    // index 0 gives at most 22, landing on 0 + 1 + 22 = 23, and index 22 can only give 0.
    auto forward = [&]() { return (SQInteger)(rng() % (kCode - 1 - index)); };
    const unsigned char ops[] = {
        _OP_LOAD,          _OP_LOADINT,    _OP_LOADFLOAT,  _OP_DLOAD,    _OP_CALL,        _OP_PREPCALL,
        _OP_PREPCALLK,     _OP_GETK,       _OP_MOVE,       _OP_NEWSLOT,  _OP_DELETE,      _OP_SET,
        _OP_GET,           _OP_EQ,         _OP_NE,         _OP_ARITH,    _OP_BITW,        _OP_LOADNULLS,
        _OP_LOADROOTTABLE, _OP_LOADBOOL,   _OP_DMOVE,      _OP_JMP,      _OP_JNZ,         _OP_JZ,
        _OP_VARGC,         _OP_GETVARGV,   _OP_NEWTABLE,   _OP_NEWARRAY, _OP_APPENDARRAY, _OP_GETPARENT,
        _OP_COMPARITH,     _OP_COMPARITHL, _OP_INC,        _OP_INCL,     _OP_PINC,        _OP_PINCL,
        _OP_CMP,           _OP_EXISTS,     _OP_INSTANCEOF, _OP_AND,      _OP_OR,          _OP_NEG,
        _OP_NOT,           _OP_BWNOT,      _OP_CLOSURE,    _OP_YIELD,    _OP_RESUME,      _OP_FOREACH,
        _OP_POSTFOREACH,   _OP_DELEGATE,   _OP_CLONE,      _OP_TYPEOF,   _OP_PUSHTRAP,    _OP_POPTRAP,
        _OP_THROW,         _OP_CLASS,      _OP_NEWSLOTA,   _OP_TOSTRING, _OP_TAILCALL,    _OP_RETURN};
    SQOpcode op = (SQOpcode)ops[rng() % sizeof(ops)];
    const char arith[] = {'+', '-', '*', '/', '%'};
    const SQInteger bitw[] = {BW_AND, BW_OR, BW_XOR, BW_SHIFTL, BW_SHIFTR, BW_USHIFTR};
    const SQInteger cmp[] = {CMP_G, CMP_GE, CMP_L, CMP_LE};
    switch (op) {
        case _OP_LOAD:
            return SQInstruction(op, reg(), lit());
        case _OP_LOADINT:
        case _OP_LOADFLOAT:
            return SQInstruction(op, reg(), (SQInteger)rng());
        case _OP_DLOAD:
            return SQInstruction(op, reg(), lit(), reg(), lit());
        case _OP_CALL:
        case _OP_TAILCALL: {
            SQInteger first = reg();
            // Keeps the whole argument window inside the stack: with first = 6 the count is 1 or
            // 2, covering registers 6 and 7 at most.
            SQInteger count = 1 + (SQInteger)(rng() % (kStack - first));
            return SQInstruction(op, reg(), reg(), first, count);
        }
        case _OP_PREPCALLK:
        case _OP_GETK:
            return SQInstruction(op, reg(), lit(), reg(), reg());
        case _OP_EQ:
        case _OP_NE:
            // The last operand tells how to read the second one: 0 means a register, 1 a literal
            // index, so each form draws from its own range.
            return (rng() & 1) ? SQInstruction(op, reg(), reg(), reg(), 0)
                               : SQInstruction(op, reg(), lit(), reg(), 1);
        case _OP_APPENDARRAY:
            return (rng() & 1) ? SQInstruction(op, reg(), reg(), 0, 0)
                               : SQInstruction(op, reg(), lit(), 0xFF, 1);
        case _OP_ARITH:
        case _OP_COMPARITHL:
            return SQInstruction(op, reg(), reg(), reg(), arith[rng() % 5]);
        case _OP_COMPARITH:
            // Two registers share the second operand, one in the high 16 bits and one in the low:
            // 3 and 5 pack to 0x30005.
            return SQInstruction(op, reg(), (reg() << 16) | reg(), reg(), arith[rng() % 5]);
        case _OP_BITW:
            return SQInstruction(op, reg(), reg(), reg(), bitw[rng() % 6]);
        case _OP_CMP:
            return SQInstruction(op, reg(), reg(), reg(), cmp[rng() % 4]);
        case _OP_INC:
        case _OP_INCL:
        case _OP_PINC:
        case _OP_PINCL:
            // The step is a signed byte, so 0xFF stands for -1.
            return SQInstruction(op, reg(), reg(), reg(), (rng() & 1) ? 1 : 0xFF);
        case _OP_LOADNULLS: {
            SQInteger first = reg();
            // A count of 0 is possible, and first + count never exceeds kStack: first = 7 allows 0
            // or 1.
            return SQInstruction(op, first, (SQInteger)(rng() % (kStack - first + 1)));
        }
        case _OP_JMP:
        case _OP_JNZ:
        case _OP_JZ:
        case _OP_PUSHTRAP:
            return SQInstruction(op, reg(), forward());
        case _OP_AND:
        case _OP_OR:
            return SQInstruction(op, reg(), forward(), reg());
        case _OP_FOREACH:
            // A step skips the next instruction, so one must follow it.
            if (index >= kCode - 2) return SQInstruction(_OP_LOADNULLS, 0, 1);
            // The loop state takes three registers in a row, so the first is at most 5, leaving 6
            // and 7 for the others.
            return SQInstruction(op, reg(), forward(), (SQInteger)(rng() % (kStack - 2)));
        case _OP_POSTFOREACH:
            // Unlike the other jumps, the offset here starts at 1: index 22 always gives 1.
            return SQInstruction(op, reg(), 1 + forward(), (SQInteger)(rng() % (kStack - 2)));
        case _OP_CLOSURE:
            return SQInstruction(op, reg(), (SQInteger)(rng() % nfunctions));
        case _OP_YIELD:
        case _OP_RETURN:
            return SQInstruction(op, (rng() & 1) ? 1 : 0xFF, reg());
        case _OP_POPTRAP:
            return SQInstruction(op, (SQInteger)(rng() % 3));
        case _OP_CLASS:
            // -1 means no base class and 0xFF no attributes.
            return SQInstruction(op, reg(), (rng() & 1) ? -1 : reg(), (rng() & 1) ? 0xFF : reg());
        case _OP_NEWSLOTA:
            // The third operand starts at 1 because the attributes, when flagged, are read from
            // the register just below it.
            return SQInstruction(op, (SQInteger)(rng() % 4), reg(), 1 + (SQInteger)(rng() % (kStack - 1)),
                                 reg());
        default:
            return SQInstruction(op, reg(), reg(), reg(), reg());
    }
}

// Builds a function with one nested function at depth 0 and none at depth 1, which ends the
// recursion.
SQFunctionProto* randomProto(SQSharedState* ss, std::mt19937& rng, int depth)
{
    SQInteger nfunctions = depth < 1 ? 1 : 0;
    SQFunctionProto* f = SQFunctionProto::Create(kCode, 3, 2, nfunctions, 0, 0, 0, 0);
    f->_stacksize = kStack;
    // Calling a generator creates a generator object instead of running the body, so these bodies
    // run only when something resumes them.
    f->_bgenerator = (rng() % 4) == 0;
    f->_varparams = (rng() % 4) == 0;
    f->_sourcename = SQString::Create(ss, "random.nut");
    f->_name = SQString::Create(ss, "random");
    f->_parameters[0] = SQString::Create(ss, "this");
    f->_parameters[1] = SQString::Create(ss, "a");
    f->_literals[0] = SQString::Create(ss, "len");
    f->_literals[1] = (SQInteger)3;
    f->_literals[2] = SQString::Create(ss, "print");
    for (SQInteger i = 0; i < nfunctions; i++) f->_functions[i] = randomProto(ss, rng, depth + 1);
    for (SQInteger i = 0; i < kCode - 1; i++)
        f->_instructions[i] = randomInstruction(rng, i, f->_nliterals, nfunctions ? nfunctions : 1);
    if (!nfunctions) {
        // With no nested function to refer to, closure instructions are swapped one for one, which
        // leaves the jump offsets valid.
        for (SQInteger i = 0; i < kCode - 1; i++) {
            if (f->_instructions[i].op == _OP_CLOSURE)
                f->_instructions[i] = SQInstruction(_OP_LOADBOOL, 0, 1);
        }
    }
    // Code that falls through or jumps to the end always meets this return.
    f->_instructions[kCode - 1] = SQInstruction(_OP_RETURN, 1, (SQInteger)(rng() % kStack));
    return f;
}

TEST(VerifiedBytecodeTest, RandomVerifiedFunctionsRunWithoutCrashing)
{
    Machine m;
    SQSharedState* ss = _ss(m.v);
    // A fixed seed repeats the run for a given build. The order of several reg() calls in one
    // argument list is up to the compiler, so another compiler may produce different functions.
    std::mt19937 rng(20261214);
    int ran = 0;
    for (int n = 0; n < 3000; n++) {
        SQObjectPtr proto(randomProto(ss, rng, 0));
        const SQChar* err = nullptr;
        // If the operand ranges above and the verifier's rules drift apart, the test stops here,
        // before the function is run.
        ASSERT_TRUE(sq_verifyfunctionproto(_funcproto(proto), &err)) << err << " in function " << n;
        SQInteger top = sq_gettop(m.v);
        m.v->Push(SQObjectPtr(SQClosure::Create(ss, _funcproto(proto))));
        sq_pushroottable(m.v);
        sq_pushinteger(m.v, n);
        // The result is ignored because a script error is as acceptable as a value. The 2 counts
        // the root table, passed as this, and n.
        sq_call(m.v, 2, SQTrue, SQFalse);
        // Success leaves a result on the stack and failure does not, so the saved height is
        // restored rather than a fixed number popped.
        sq_settop(m.v, top);
        ran++;
    }
    sq_collectgarbage(m.v);
    EXPECT_EQ(ran, 3000);
}

}  // namespace
