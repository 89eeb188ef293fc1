// Damaged state files: every one fails with the loader's failure result,
// without a crash and without touching the running machine's root table.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "StateTestMachine.h"
#include "sqclosure.h"
#include "sqfuncproto.h"
#include "sqtable.h"
#include "sqvm.h"

using namespace Vaskel::Squirrel;

namespace {

constexpr const char* kSuspendedCoroutine = R"(
function counter(first) {
    local state = {count = first, names = ["a", "b"]};
    while (true) {
        emit("c" + state.count);
        state.count++;
        ::suspend(state.count);
    }
}
co <- ::newthread(counter);
co.call(5);
t <- {self = null, w = null};
t.self = t;
p <- Point();
p.x = 2;
)";

SQVM* coroutineOf(StateTestMachine& m)
{
    return m.global("co").GetObjectHandle()._unVal.pThread;
}

// A machine that already holds state of its own, which a failed load must keep.
struct Target {
    Target() : machine(std::make_unique<StateTestMachine>()) { EXPECT_EQ(machine->run("keep <- 42;"), ""); }
    int slots() { return _table(machine->v->_roottable)->CountUsed(); }
    bool untouched(int before)
    {
        Vaskel::Squirrel::InstallScriptVm(machine->v);
        return slots() == before && machine->global("keep").ToInteger() == 42;
    }
    std::unique_ptr<StateTestMachine> machine;
};

std::vector<uint8_t> savedCoroutine(const std::function<void(SQVM*)>& damage = {},
                                    const std::function<void(SQVM*)>& repair = {})
{
    StateTestMachine source;
    EXPECT_EQ(source.output(kSuspendedCoroutine), "c5;");
    SQVM* thread = coroutineOf(source);
    if (damage) damage(thread);
    std::vector<uint8_t> bytes = source.save();
    if (repair) repair(thread);
    EXPECT_EQ(source.saveResult, 0);
    return bytes;
}

}  // namespace

TEST(StateFileCorruption, EveryTruncationFails)
{
    std::vector<uint8_t> whole = savedCoroutine();
    Target target;
    const int before = target.slots();
    for (size_t length = 0; length < whole.size(); ++length) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(length));
        int result = target.machine->load(cut);
        ASSERT_LT(result, 0) << "length " << length;
        ASSERT_TRUE(target.untouched(before)) << "length " << length;
    }
    EXPECT_EQ(target.machine->load(whole), 0);
    EXPECT_EQ(target.machine->output("emit(co.wakeup());"), "c6;7;");
}

TEST(StateFileCorruption, FlippedBytesNeverCrashAndFailuresKeepTheMachine)
{
    std::vector<uint8_t> whole = savedCoroutine();
    Target target;
    int before = target.slots();
    for (size_t at = 0; at < whole.size(); ++at) {
        // All bits of one byte, or its lowest bit (small changes to counts and indexes).
        std::vector<uint8_t> damaged = whole;
        damaged[at] ^= (at % 2) ? 0x01 : 0xFF;
        if (target.machine->load(damaged) < 0) {
            ASSERT_TRUE(target.untouched(before)) << "byte " << at;
        } else {
            before = target.slots();  // a load that passed every check may refill the root table
        }
    }
    sq_collectgarbage(target.machine->v);
    EXPECT_EQ(target.machine->output("emit(keep);"), "42;");
}

TEST(StateFileCorruption, ThreadsAndCodeThatDisagreeAreRefused)
{
    struct Case {
        const char* name;
        std::function<void(SQVM*)> damage;
        std::function<void(SQVM*)> repair;
    };
    auto proto = [](SQVM* t) { return _closure(t->_callsstack[0]._closure)->Proto(); };
    SQInteger saved = 0;
    SQInstruction savedInstruction;
    const Case cases[] = {
        {"stack base past the top",
         [&](SQVM* t) {
             saved = t->_stackbase;
             t->_stackbase = t->_top + 1;
         },
         [&](SQVM* t) { t->_stackbase = saved; }},
        {"top past the stack",
         [&](SQVM* t) {
             saved = t->_top;
             t->_top = (SQInteger)t->_stack.size() + 1;
         },
         [&](SQVM* t) { t->_top = saved; }},
        {"frame base outside the stack",
         [&](SQVM* t) {
             saved = t->_callsstack[0]._prevstkbase;
             t->_callsstack[0]._prevstkbase = 100000;
         },
         [&](SQVM* t) { t->_callsstack[0]._prevstkbase = saved; }},
        {"frame result target outside the stack",
         [&](SQVM* t) {
             saved = t->_callsstack[0]._target;
             t->_callsstack[0]._target = 1 << 20;
         },
         [&](SQVM* t) { t->_callsstack[0]._target = saved; }},
        {"frame variable arguments past their stack", [&](SQVM* t) { t->_callsstack[0]._vargs.size = 50; },
         [&](SQVM* t) { t->_callsstack[0]._vargs.size = 0; }},
        {"suspension target outside the stack",
         [&](SQVM* t) {
             saved = t->_suspended_target;
             t->_suspended_target = 1 << 20;
         },
         [&](SQVM* t) { t->_suspended_target = saved; }},
        {"native call depth out of range",
         [&](SQVM* t) {
             saved = t->_nnativecalls;
             t->_nnativecalls = 100000;
         },
         [&](SQVM* t) { t->_nnativecalls = saved; }},
        {"instruction pointer past the code",
         [&](SQVM* t) { t->_callsstack[0]._ip += proto(t)->_ninstructions; },
         [&](SQVM* t) { t->_callsstack[0]._ip -= proto(t)->_ninstructions; }},
        {"register operand outside the frame",
         [&](SQVM* t) {
             savedInstruction = proto(t)->_instructions[0];
             proto(t)->_instructions[0] = SQInstruction(_OP_MOVE, 250, 0);
         },
         [&](SQVM* t) { proto(t)->_instructions[0] = savedInstruction; }},
        {"literal operand outside the literals",
         [&](SQVM* t) {
             savedInstruction = proto(t)->_instructions[0];
             proto(t)->_instructions[0] = SQInstruction(_OP_LOAD, 0, 999);
         },
         [&](SQVM* t) { proto(t)->_instructions[0] = savedInstruction; }},
        {"jump outside the code",
         [&](SQVM* t) {
             savedInstruction = proto(t)->_instructions[0];
             proto(t)->_instructions[0] = SQInstruction(_OP_JMP, 0, -1000);
         },
         [&](SQVM* t) { proto(t)->_instructions[0] = savedInstruction; }},
    };
    Target target;
    const int before = target.slots();
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = savedCoroutine(c.damage, c.repair);
        EXPECT_EQ(target.machine->load(bytes), -2) << c.name;
        EXPECT_TRUE(target.untouched(before)) << c.name;
    }
}

TEST(StateFileCorruption, CountsBeyondTheFileFailBeforeAllocating)
{
    // "ROOT", then an entry count no file of this size can hold.
    std::vector<uint8_t> bytes = {'R', 'O', 'O', 'T', 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0};
    Target target;
    EXPECT_EQ(target.machine->load(bytes), -2);
    // One array entry whose element count is far past the end.
    std::vector<uint8_t> array = {'R', 'O', 'O', 'T', 0,   1,    0, 0,    0,    0,    0,
                                  0,   0,   'I', 'N', 'S', 'C',  0, 0x40, 0,    0,    0x08,
                                  'R', 'E', 'F', 'T', 0,   0x40, 0, 0,    0x08, 'A',  'R',
                                  'R', 'Y', 0,   40,  0,   0,    0, 0xFF, 0xFF, 0xFF, 0x0F};
    array.resize(48, 0);
    EXPECT_EQ(target.machine->load(array), -2);
    EXPECT_EQ(target.machine->load({}), -2);
}
