// The object parts a host stores and rebuilds objects from: a prototype
// rebuilt from its parts is the same code, and damaged code in the parts is
// caught by the verifier before anything can run it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "ScriptTestSupport.h"
#include "sqinstructioncode.h"
#include "sqobjectparts.h"

namespace {

using script_test::Machine;

// Prints "sum 6" (1 + 2 + 3), which the rebuilt copy has to print too.
constexpr const char* kSource =
    "local total = 0\nforeach (v in [1, 2, 3]) total += v\nprint(\"sum \" + total)\n";

// Takes the prototype out of the closure that compiling leaves on the stack's top, before the pop
// removes that closure, so the stack ends as it was.
SQObjectRef compiledPrototype(Machine& m)
{
    EXPECT_TRUE(m.compile(kSource));
    HSQOBJECT closure;
    sq_getstackobj(m.v, -1, &closure);
    SQObjectRef proto = sq_closureparts(closure).function;
    sq_pop(m.v, 1);
    return proto;
}

// Sizes an empty function by the counts of proto, then fills it from parts, which may hold other
// contents but must match those counts. It does not verify the code: callers do that.
SQObjectRef rebuilt(const SQObjectRef& proto, const SQFunctionParts& parts)
{
    SQObjectRef copy = sq_makefunction(sq_functioncounts(proto));
    EXPECT_TRUE(sq_setfunctionparts(copy, parts));
    return copy;
}

// Overwrites one encoded instruction in place, so the code keeps its length; index counts
// instructions, not bytes, and must lie within the code.
void setInstruction(SQFunctionParts& parts, size_t index, const SQInstruction& in)
{
    ByteIO::CByteWriter out;
    sq_writeinstruction(out, in);
    std::memcpy(&parts.code[index * SQ_INSTRUCTION_BYTES], out.buffer().data(), SQ_INSTRUCTION_BYTES);
}

TEST(ObjectPartsTest, APrototypeRebuiltFromItsPartsRunsTheSame)
{
    Machine m;
    SQObjectRef proto = compiledPrototype(m);
    SQObjectRef copy = rebuilt(proto, sq_functionparts(proto));
    ASSERT_TRUE(sq_verifyfunction(copy));
    SQObjectRef closure = sq_makeclosure(m.v, copy);
    sq_pushobject(m.v, closure);
    sq_pushroottable(m.v);
    // The root table is the call's one argument, its `this`. The closure stays on the stack after
    // the call, hence the pop.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(m.v, 1, SQFalse, SQTrue)));
    sq_pop(m.v, 1);
    EXPECT_EQ(m.output(), "sum 6");
}

TEST(ObjectPartsTest, PartsThatDisagreeWithThePrototypeAreRefused)
{
    Machine m;
    SQObjectRef proto = compiledPrototype(m);
    const SQFunctionParts good = sq_functionparts(proto);
    // Each damage changes one list's length by one, so it no longer fits the counts taken from the
    // intact prototype.
    const std::function<void(SQFunctionParts&)> damages[] = {
        [](SQFunctionParts& p) { p.code.pop_back(); },
        [](SQFunctionParts& p) { p.literals.emplace_back(); },
        [](SQFunctionParts& p) { p.defaultParams.push_back(0); },
    };
    for (const auto& damage : damages) {
        // A fresh copy each round keeps the damages from adding up.
        SQFunctionParts parts = good;
        damage(parts);
        SQObjectRef copy = sq_makefunction(sq_functioncounts(proto));
        EXPECT_FALSE(sq_setfunctionparts(copy, parts));
    }
}

TEST(ObjectPartsTest, DamagedCodeInThePartsFailsTheVerifier)
{
    struct Case {
        const char* name;
        SQInstruction instruction;
        const char* error;
    };
    // Each instruction has one operand out of range; the jump, placed at instruction 0, would land
    // before the code's start.
    const Case cases[] = {
        {"register operand outside the frame", SQInstruction(_OP_MOVE, 250, 0), "register out of range"},
        {"literal operand outside the literals", SQInstruction(_OP_LOAD, 0, 999), "literal out of range"},
        {"jump outside the code", SQInstruction(_OP_JMP, 0, -1000), "jump out of range"},
    };
    Machine m;
    SQObjectRef proto = compiledPrototype(m);
    for (const Case& c : cases) {
        SQFunctionParts parts = sq_functionparts(proto);
        setInstruction(parts, 0, c.instruction);
        // Stays null if the verifier accepts the code, and the string comparison then fails.
        const SQChar* error = nullptr;
        EXPECT_FALSE(sq_verifyfunction(rebuilt(proto, parts), &error)) << c.name;
        EXPECT_STREQ(error, c.error) << c.name;
    }
}

}  // namespace
