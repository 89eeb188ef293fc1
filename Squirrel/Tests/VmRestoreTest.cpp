// The machine's internal structures as the state file restores them: a
// thread without trap records, prototypes checked by the verifier in place,
// and threads started on native functions.
#include <gtest/gtest.h>

#include "ScriptTestSupport.h"
#include "sqclosure.h"
#include "sqfuncproto.h"
#include "sqvm.h"

namespace {

using script_test::Machine;

SQInteger suspendNative(HSQUIRRELVM v)
{
    return sq_suspendvm(v);
}

// A thread restored from a save has its frames' trap counts but no trap
// records: leaving the try does nothing and a later error propagates.
TEST(VmRestoreTest, MissingTrapRecordsAreTolerated)
{
    Machine m;
    m.defineFunction("hostSuspend", suspendNative, -1);
    ASSERT_TRUE(
        m.compile("try { hostSuspend(1) } catch (e) { print(\"not reached\") }\n"
                  "print(\"after\")\n"
                  "throw \"late\"\n"));
    sq_pushroottable(m.v);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(m.v, 1, SQTrue, SQFalse)));
    ASSERT_EQ(sq_getvmstate(m.v), SQ_VMSTATE_SUSPENDED);
    m.v->_etraps.clear();  // what a restored thread looks like
    sq_pop(m.v, 1);
    EXPECT_TRUE(SQ_FAILED(sq_wakeupvm(m.v, SQFalse, SQFalse, SQFalse, SQFalse)));
    EXPECT_EQ(m.lastError(), "late");
    EXPECT_EQ(m.output(), "after");
    EXPECT_EQ(sq_getvmstate(m.v), SQ_VMSTATE_IDLE);
}

TEST(VmRestoreTest, CompiledPrototypesPassTheVerifierAndDamagedOnesFail)
{
    Machine m;
    ASSERT_TRUE(
        m.compile("function f(a, b = 2) : (x) { return a + b } local x = [1]\nforeach (v in x) print(v)"));
    HSQOBJECT o;
    sq_getstackobj(m.v, -1, &o);
    SQFunctionProto* proto = _closure(o)->Proto();
    const SQChar* err = nullptr;
    EXPECT_TRUE(sq_verifyfunctionproto(proto, &err)) << err;
    SQInstruction saved = proto->_instructions[0];
    proto->_instructions[0]._arg0 = (unsigned char)proto->_stacksize;
    EXPECT_FALSE(sq_verifyfunctionproto(proto, &err));
    EXPECT_STREQ(err, "register out of range");
    proto->_instructions[0] = saved;
    sq_pop(m.v, 1);
}

TEST(VmRestoreTest, NewThreadAcceptsNativeFunctions)
{
    Machine m;
    m.run("local t = newthread(print)\nt.call(\"native\")\n");
    EXPECT_EQ(m.output(), "native");
}

}  // namespace
