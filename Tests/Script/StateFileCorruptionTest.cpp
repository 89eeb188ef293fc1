// Damaged state files: every one fails with the loader's failure result,
// without a crash and without touching the running machine's root table.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "StateTestMachine.h"
#include "TestFiles.h"
#include "sqobjectparts.h"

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

HSQOBJECT coroutineOf(StateTestMachine& m)
{
    return m.global("co").GetObjectHandle();
}

// The parts of the suspended coroutine's state that a damage changes; they
// are written back into the live thread for the save and restored after it.
struct SCoroutineParts {
    SQThreadParts thread;
    SQFunctionParts code;  // of the innermost frame's function
};

// A machine that already holds state of its own, which a failed load must keep.
struct Target {
    Target() : machine(std::make_unique<StateTestMachine>()) { EXPECT_EQ(machine->run("keep <- 42;"), ""); }
    int slots() { return static_cast<int>(sq_tableslotcount(sq_roottableof(machine->v))); }
    bool untouched(int before)
    {
        Vaskel::Squirrel::InstallScriptVm(machine->v);
        return slots() == before && machine->global("keep").ToInteger() == 42;
    }
    std::unique_ptr<StateTestMachine> machine;
};

std::vector<uint8_t> savedCoroutine(const std::function<void(SCoroutineParts&)>& damage = {})
{
    StateTestMachine source;
    EXPECT_EQ(source.output(kSuspendedCoroutine), "c5;");
    const SQObjectRef thread = coroutineOf(source);
    const SCoroutineParts original{sq_threadparts(thread), {}};
    const SQObjectRef proto = sq_closureparts(original.thread.frames.at(0).closure).function;
    SCoroutineParts parts{original.thread, sq_functionparts(proto)};
    const SQFunctionParts originalCode = parts.code;
    if (damage) {
        damage(parts);
        EXPECT_TRUE(sq_setthreadparts(thread, parts.thread));
        EXPECT_TRUE(sq_setfunctionparts(proto, parts.code));
    }
    std::vector<uint8_t> bytes = source.save();
    sq_setthreadparts(thread, original.thread);
    sq_setfunctionparts(proto, originalCode);
    EXPECT_EQ(source.saveResult, 0);
    return bytes;
}

void appendWord(std::vector<uint8_t>& bytes, uint32_t word, int size = 4)
{
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
}

// Where a thread's fields lie in its saved form, by their values: the stack
// size, top and base that start them, and the innermost frame's record up to
// its instruction index.
std::vector<uint8_t> threadFields(const SQThreadParts& t)
{
    std::vector<uint8_t> bytes;
    for (SQInteger word : {static_cast<SQInteger>(t.stack.size()), t.top, t.stackBase})
        appendWord(bytes, static_cast<uint32_t>(word));
    return bytes;
}
std::vector<uint8_t> frameFields(const SQThreadParts& t)
{
    const SQFramePart& f = t.frames.at(0);
    std::vector<uint8_t> bytes;
    for (int32_t word : {f.traps, f.previousBase, f.previousTop, f.target, f.calls, int32_t(f.root)})
        appendWord(bytes, static_cast<uint32_t>(word));
    appendWord(bytes, f.varargsSize, 2);
    appendWord(bytes, f.varargsBase, 2);
    appendWord(bytes, f.ip);
    return bytes;
}

// The saved coroutine with a word of its thread changed in the file: states
// a live thread never holds. `at` is the word's byte offset from the start
// of the fields `where` finds.
std::vector<uint8_t> savedCoroutinePatched(std::vector<uint8_t> (*where)(const SQThreadParts&), size_t at,
                                           uint32_t value)
{
    StateTestMachine source;
    EXPECT_EQ(source.output(kSuspendedCoroutine), "c5;");
    const std::vector<uint8_t> fields = where(sq_threadparts(coroutineOf(source)));
    std::vector<uint8_t> bytes = source.save();
    auto found = std::search(bytes.begin(), bytes.end(), fields.begin(), fields.end());
    EXPECT_NE(found, bytes.end());
    if (found == bytes.end()) return bytes;
    TestFiles::putWord(bytes, static_cast<size_t>(found - bytes.begin()) + at, value);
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

using TestFiles::putWord;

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
    const size_t contentsSection = tagOffset(whole, "REFT");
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
        // Every info entry is whole: the contents are where the file fails.
        if (length >= contentsSection) {
            ASSERT_EQ(result, -2) << "length " << length;
        }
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
        std::function<void(SCoroutineParts&)> damage;
    };
    const Case cases[] = {
        {"frame base outside the stack",
         [](SCoroutineParts& p) { p.thread.frames[0].previousBase = 100000; }},
        {"frame result target outside the stack",
         [](SCoroutineParts& p) { p.thread.frames[0].target = 1 << 20; }},
        {"frame variable arguments past their stack",
         [](SCoroutineParts& p) { p.thread.frames[0].varargsSize = 50; }},
        {"suspension target outside the stack",
         [](SCoroutineParts& p) { p.thread.suspendedTarget = 1 << 20; }},
        {"native call depth out of range", [](SCoroutineParts& p) { p.thread.nativeCalls = 100000; }},
        // The first instruction's opcode byte (after its 32-bit argument).
        {"instruction the machine does not have", [](SCoroutineParts& p) { p.code.code[4] = 0xFF; }},
        // The verifier's own tests check each operand kind; here it is enough
        // that restored code goes through it.
        {"register operand outside the frame", [](SCoroutineParts& p) { p.code.code[5] = 250; }},
    };
    Target target;
    const int before = target.slots();
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = savedCoroutine(c.damage);
        EXPECT_EQ(target.machine->load(bytes), -2) << c.name;
        EXPECT_TRUE(target.untouched(before)) << c.name;
    }
}

TEST(StateFileCorruption, ThreadFieldsNoLiveThreadHoldsAreRefused)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> (*where)(const SQThreadParts&);
        size_t at;
        uint32_t value;
    };
    const Case cases[] = {
        {"top past the stack", threadFields, 4, 0x7FFF},
        {"stack base past the top", threadFields, 8, 0x7FFE},
        {"instruction pointer past the code", frameFields, 28, 0x7FFF},
    };
    Target target;
    const int before = target.slots();
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = savedCoroutinePatched(c.where, c.at, c.value);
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
