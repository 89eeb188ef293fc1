// Damaged state files: every one fails with the loader's failure result,
// without a crash and without touching the running machine's root table.
#include <gtest/gtest.h>

#include <algorithm>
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

namespace {

// Offset of the first chunk or section tag `tag` at or after `from`.
size_t tagOffset(const std::vector<uint8_t>& bytes, const char* tag, size_t from = 0)
{
    const uint8_t pattern[5] = {uint8_t(tag[0]), uint8_t(tag[1]), uint8_t(tag[2]), uint8_t(tag[3]), 0};
    auto at = std::search(bytes.begin() + static_cast<long>(from), bytes.end(), pattern, pattern + 5);
    EXPECT_NE(at, bytes.end()) << tag;
    return static_cast<size_t>(at - bytes.begin());
}

uint32_t wordAt(const std::vector<uint8_t>& bytes, size_t at)
{
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (uint32_t(bytes[at + 3]) << 24);
}

void putWord(std::vector<uint8_t>& bytes, size_t at, uint32_t word)
{
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(word >> (8 * i));
}

// The offset just past the value encoded at `at`.
size_t skipValue(const std::vector<uint8_t>& bytes, size_t at)
{
    const uint32_t kind = wordAt(bytes, at);
    if (kind == 0xFFFFFFFFu) return at + 4;
    if (kind != 0) return at + 12;
    const uint32_t type = wordAt(bytes, at + 4);
    return at + 8 + ((type == OT_INTEGER || type == OT_FLOAT || type == OT_BOOL) ? 4 : 0);
}

}  // namespace

TEST(StateFileCorruption, EveryTruncationFailsWhereItsStepsFail)
{
    std::vector<uint8_t> whole = savedCoroutine();
    const size_t instanceSection = tagOffset(whole, "INSR");
    const size_t lastExtraChunk = tagOffset(whole, "INRE", instanceSection);
    Target target;
    const int before = target.slots();
    for (size_t length = 0; length < whole.size(); ++length) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(length));
        int result = target.machine->load(cut);
        if (length >= lastExtraChunk) {
            // Only the instance's extra data is cut: without a recovery
            // function the reading stops there with 0, everything restored.
            ASSERT_EQ(result, 0) << "length " << length;
            continue;
        }
        ASSERT_LT(result, 0) << "length " << length;
        ASSERT_TRUE(target.untouched(before)) << "length " << length;
    }
    EXPECT_EQ(target.machine->load(whole), 0);
    EXPECT_EQ(target.machine->output("emit(co.wakeup());"), "c6;7;");
}

TEST(StateFileCorruption, DamagedCopiesGiveTheResultsOfTheirSteps)
{
    StateTestMachine source;
    ASSERT_EQ(source.run(R"(
p <- Point();
p.x = 2;
q <- {y = 5};
function twice(a) { return a * 2; }
t <- {self = null};
t.self = t;
)"),
              "");
    const std::vector<uint8_t> whole = source.save();
    ASSERT_EQ(source.saveResult, 0);
    const size_t info = tagOffset(whole, "INSC") + 5;
    const size_t function = tagOffset(whole, "FUNC");
    const size_t blockLength = skipValue(whole, skipValue(whole, function + 9));
    const size_t block = blockLength + 4;
    const size_t digest = block + wordAt(whole, blockLength);
    const size_t extra = tagOffset(whole, "INRE", tagOffset(whole, "INSR"));

    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* recovery;  // answer of the recovery function; null: none given
        int result;
        bool restored;          // the root table was refilled
        const char* recovered;  // what the recovery function saw
    };
    auto cutAt = [](size_t length) { return [length](std::vector<uint8_t>& b) { b.resize(length); }; };
    const Case cases[] = {
        {"cut inside the first info entry", cutAt(info + 6), nullptr, -1, false, ""},
        {"cut before the first info entry", cutAt(info), nullptr, -2, false, ""},
        {"instance position outside the table", [&](auto& b) { putWord(b, extra - 4, 100000); }, nullptr, -2,
         false, ""},
        {"damaged extra data, no recovery function", [&](auto& b) { b[extra] = 'X'; }, nullptr, 0, true, ""},
        {"damaged extra data, recovery answers -7", [&](auto& b) { b[extra] = 'X'; }, "-7", -7, true, "2,0;"},
        {"damaged extra data, recovery answers 3", [&](auto& b) { b[extra] = 'X'; }, "3", 0, true, "2,0;"},
        {"damaged extra data, recovery raises", [&](auto& b) { b[extra] = 'X'; }, "throw", -2, true, "2,0;"},
        {"extra chunk ending before itself", [&](auto& b) { putWord(b, extra + 5, 3); }, "-4", -4, true,
         "2,0;"},
        {"first copy of the instructions", [&](auto& b) { b[block] ^= 0xFF; }, nullptr, 0, true, ""},
        {"instruction digest", [&](auto& b) { b[digest + 7] ^= 0xFF; }, nullptr, 0, true, ""},
        {"end word of a function chunk", [&](auto& b) { putWord(b, function + 5, 0xFFFFFFF0u); }, nullptr, 0,
         true, ""},
    };
    for (const Case& c : cases) {
        Target target;
        std::string recover =
            "seen <- \"\";\nfunction recover(inst) { seen += inst.x + \",\" + inst.y + \";\"; ";
        if (c.recovery && std::string(c.recovery) == "throw")
            recover += "throw \"no\"; }";
        else if (c.recovery)
            recover += std::string("return ") + c.recovery + "; }";
        else
            recover += "}";
        ASSERT_EQ(target.machine->run(recover), "") << c.name;
        const int before = target.slots();
        std::vector<uint8_t> bytes = whole;
        c.damage(bytes);
        EXPECT_EQ(target.machine->load(bytes, c.recovery ? "recover" : nullptr), c.result) << c.name;
        if (!c.restored) {
            EXPECT_TRUE(target.untouched(before)) << c.name;
            continue;
        }
        EXPECT_EQ(target.machine->output("emit(twice(p.x) + q.y); emit(t.self == t); emit(seen);"),
                  std::string("9;true;") + c.recovered + ";")
            << c.name;
    }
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
