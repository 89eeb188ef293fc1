// Saving a script machine and restoring it into a fresh one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "StateTestMachine.h"
#include "TestFiles.h"
#include "sqobjectparts.h"

using namespace Vaskel::Squirrel;

namespace {

// Builds script state in one machine, saves it to bytes, loads them into a machine and compares
// what scripts then emit with the text expected or produced by the source. Several tests close the
// source machine before the loading one opens, so the restored objects can rest on nothing but the
// bytes. Coroutines and a host-driven main thread are saved while suspended and must go on from
// the same step. Other tests look at the reference table itself: its order, its lookups and its
// refusal of nested use. The last one writes seed files instead of checking a restore.
constexpr const char* kGraph = R"(
t <- {name = "t"};
t.self <- t;
shared <- [1, 2.5, "s", true, null];
a <- {x = shared};
b <- {y = shared};
w <- t.weakref();
p <- Point();
p.x = 3;
p.y = 4;
n <- {f = emit};
d <- delegate {greet = function() { return "hello"; }} : {};
)";

// Arrays compare by identity, so `a.x == b.y` holds only if the shared array came back as one
// object, not two equal ones. The sum is 3 + 4 = 7, and `greet` is found through the delegate,
// since `d` itself is empty.
constexpr const char* kGraphCheck = R"(
emit(t.self == t);
emit(a.x == b.y);
emit(a.x.len());
emit(a.x[1]);
emit(w == t);
emit(p.sum());
emit(p instanceof Point);
n.f("native");
emit(d.greet());
)";

// The loader's result goes out through `result`; the returned vector is a plain copy of the input.
std::vector<uint8_t> restoreInto(StateTestMachine& target, const std::vector<uint8_t>& bytes, int& result)
{
    result = target.load(bytes);
    return bytes;
}

}  // namespace

TEST(StateFileRoundTrip, GraphWithCyclesSharedWeakNativeClassesAndInstances)
{
    std::vector<uint8_t> bytes;
    std::string expected;
    {
        StateTestMachine source;
        ASSERT_EQ(source.setupError, "");
        ASSERT_EQ(source.run(kGraph), "");
        bytes = source.save();
        ASSERT_EQ(source.saveResult, 0);
        // Taken after the save, so this also shows that saving leaves the source machine's objects
        // usable.
        expected = source.output(kGraphCheck);
    }
    EXPECT_EQ(expected, "true;true;5;2.5;true;7;true;native;hello;");
    StateTestMachine restored;
    int result = 0;
    restoreInto(restored, bytes, result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(restored.output(kGraphCheck), expected);
    SQObjectType stored = OT_NULL;
    // A script reading `w` gets the table it refers to, so `w == t` would hold for a strong
    // reference too. Visiting the root table directly shows the type the slot really stores.
    sq_visittable(sq_roottableof(restored.v), false, [&](const SQObject& key, const SQObject& value) {
        if (sq_type(key) == OT_STRING && sq_stringbytes(key) == "w") stored = sq_type(value);
    });
    EXPECT_EQ(stored, OT_WEAKREF);  // still weak after the restore
}

TEST(StateFileRoundTrip, SuspendedCoroutineContinuesAsUnsaved)
{
    constexpr const char* start = R"(
function counter(first) {
    local state = {count = first};   // reached only from the thread's stack
    while (true) {
        emit("c" + state.count);
        state.count++;
        ::suspend(state.count);
    }
}
co <- ::newthread(counter);
co.call(5);
co.wakeup();
)";
    // The save happens with count at 7, so the two wakeups emit c7 and c8. The last one returns
    // the value given to suspend, 9.
    constexpr const char* resume = "co.wakeup(); emit(co.wakeup());";
    std::vector<uint8_t> bytes;
    std::string unsaved;
    {
        StateTestMachine source;
        ASSERT_EQ(source.output(start), "c5;c6;");
        bytes = source.save();
        ASSERT_EQ(source.saveResult, 0);
        unsaved = source.output(resume);
    }
    EXPECT_EQ(unsaved, "c7;c8;9;");
    StateTestMachine restored;
    ASSERT_EQ(restored.load(bytes), 0);
    EXPECT_EQ(restored.output(resume), unsaved);
}

namespace {

// The host's way of running a main script: on its own thread, suspended
// from inside nested calls, resumed one step at a time.
constexpr const char* kMainScript = R"(
local greeting = "hi";
function step(n) {
    local seen = [];
    for (local i = 0; i < n; i++) {
        seen.append(i * 10);
        emit("s" + i);
        ::suspend();
    }
    return seen;
}
local result = step(3);
emit("done " + result.len() + " " + result[2] + " " + greeting);
)";

HSQUIRRELVM startMainScript(StateTestMachine& m)
{
    HSQUIRRELVM thread = sq_newthread(m.v, 64);
    HSQOBJECT handle;
    sq_getstackobj(m.v, -1, &handle);
    sq_pushroottable(m.v);
    sq_pushstring(m.v, "mainThread", -1);
    sq_pushobject(m.v, handle);
    // The root-table slot keeps the thread alive once the stack is popped, puts it among the saved
    // objects and lets mainThreadOf find it by name.
    sq_newslot(m.v, -3, SQFalse);
    sq_pop(m.v, 2);
    EXPECT_TRUE(SQ_SUCCEEDED(
        sq_compilebuffer(thread, kMainScript, (SQInteger)strlen(kMainScript), "main.nut", SQTrue)));
    sq_pushroottable(thread);
    // The root table is the one parameter, serving as `this`. The call comes back at the first
    // suspend inside step, not at the script's end.
    sq_call(thread, 1, SQFalse, SQTrue);
    return thread;
}

// Wakes the thread until it is no longer suspended and returns only the text emitted from here on.
// The limit of 10 wakeups ends the loop for a thread that keeps suspending; a failed wakeup gives
// "error", which no expected text equals.
std::string runMainToEnd(HSQUIRRELVM thread)
{
    emittedText().clear();
    for (int guard = 0; guard < 10 && sq_getvmstate(thread) == SQ_VMSTATE_SUSPENDED; ++guard)
        if (SQ_FAILED(sq_wakeupvm(thread, SQFalse, SQFalse, SQTrue, SQFalse))) return "error";
    return emittedText();
}

// Gives null when the slot did not come back as a thread. The pointer carries no reference of its
// own: it stays valid only while the machine's root table holds the thread.
HSQUIRRELVM mainThreadOf(StateTestMachine& m)
{
    SquirrelObject thread = m.global("mainThread");
    return thread.GetType() == OT_THREAD ? thread.GetObjectHandle()._unVal.pThread : nullptr;
}

}  // namespace

TEST(StateFileRoundTrip, SuspendedMainScriptContinuesAsUnsaved)
{
    std::vector<uint8_t> bytes;
    std::string unsaved;
    {
        StateTestMachine source;
        emittedText().clear();
        HSQUIRRELVM thread = startMainScript(source);
        ASSERT_EQ(emittedText(), "s0;");
        // This step stops at i = 1 with `seen` holding 0 and 10. The save must therefore carry a
        // half-built local array as well as both frames; the third append then makes result[2]
        // equal 20.
        ASSERT_TRUE(SQ_SUCCEEDED(sq_wakeupvm(thread, SQFalse, SQFalse, SQTrue, SQFalse)));
        ASSERT_EQ(sq_threadparts(source.global("mainThread").GetObjectHandle()).frames.size(),
                  2u);  // suspended inside step()
        bytes = source.save();
        ASSERT_EQ(source.saveResult, 0);
        unsaved = runMainToEnd(thread);
    }
    EXPECT_EQ(unsaved, "s2;done 3 20 hi;");
    StateTestMachine restored;
    ASSERT_EQ(restored.load(bytes), 0);
    HSQUIRRELVM thread = mainThreadOf(restored);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(runMainToEnd(thread), unsaved);
}

TEST(StateFileRoundTrip, OrderingFunctionPlacesInstancesAndCallbacksCannotReenter)
{
    StateTestMachine m;
    ASSERT_EQ(m.run("p <- Point(); q <- 1; function order(inst) { return -5; }"), "");
    m.save("order");
    ASSERT_EQ(m.saveResult, 0);
    ASSERT_FALSE(m.references.referenceTable.empty());
    // The key -5 sorts the instance ahead of every other object, while the root table takes the
    // last position. Positions just outside the table give null rather than an error.
    EXPECT_EQ(sq_type(m.references.referenceTable.front().object), OT_INSTANCE);
    EXPECT_EQ(m.references.referenceTable.front().order, -5);
    EXPECT_EQ(m.references.findReferencePosition(sq_roottableof(m.v)),
              static_cast<int>(m.references.referenceTable.size()) - 1);
    EXPECT_EQ(sq_type(m.references.getReference(-1)), OT_NULL);
    EXPECT_EQ(sq_type(m.references.getReference((int)m.references.referenceTable.size())), OT_NULL);

    // A save or load started from a callback of a running one is refused and
    // leaves the running one intact.
    CReferenceTable::BusyScope busy(m.references);
    // `busy` marks the table as in use until the test ends, so the calls below meet the same state
    // as calls made from a callback. Save answers -1 and load -2, their failure results.
    CMemoryStateStream stream;
    EXPECT_EQ(
        SerializeRootTable(m.references, &stream, m.global("info"), m.global("extra"), SquirrelObject()), -1);
    EXPECT_EQ(
        DeserializeRootTable(m.references, &stream, m.global("info"), m.global("extra"), SquirrelObject()),
        -2);
    size_t entries = m.references.referenceTable.size();
    // Clearing and rebuilding are ignored as well while the table is busy; otherwise the running
    // save would lose the positions it is writing.
    ClearReferenceTable(m.references);
    CreateReferenceTable(m.references, SquirrelObject(), SquirrelObject());
    EXPECT_EQ(m.references.referenceTable.size(), entries);
    EXPECT_TRUE(stream.data().empty());
}

TEST(StateFileRoundTrip, EmptyTableIsTheSmallestFile)
{
    StateTestMachine m;
    CMemoryStateStream stream;
    // No reference table was built for this machine, so the save succeeds with no objects in it.
    // Loading the result also succeeds, and `keep`, set before the load, is still there.
    ASSERT_EQ(
        SerializeRootTable(m.references, &stream, m.global("info"), m.global("extra"), SquirrelObject()), 0);
    EXPECT_EQ(stream.data().size(), 28u);
    ASSERT_EQ(m.run("keep <- 1;"), "");
    EXPECT_EQ(m.load(stream.data()), 0);
    EXPECT_EQ(m.global("keep").ToInteger(), 1);
}

TEST(StateFileRoundTrip, UserPointersReadBackAsNullAndSlotsKeyedByThemAreDropped)
{
    StateTestMachine source;
    ASSERT_EQ(source.run("holder <- {keep = 1};"), "");
    static int somewhere = 0;
    // The first pass uses the pointer as a key, the second as a value. With `keep` that makes
    // three slots; two come back, because an address means nothing in another machine and a slot
    // without a usable key cannot be placed.
    for (bool asKey : {true, false}) {
        sq_pushobject(source.v, source.global("holder").GetObjectHandle());
        if (asKey) {
            sq_pushuserpointer(source.v, &somewhere);
            sq_pushstring(source.v, "by pointer", -1);
        } else {
            sq_pushstring(source.v, "pointer", -1);
            sq_pushuserpointer(source.v, &somewhere);
        }
        sq_rawset(source.v, -3);
        sq_pop(source.v, 1);
    }
    std::vector<uint8_t> bytes = source.save();
    ASSERT_EQ(source.saveResult, 0);

    StateTestMachine target;
    EXPECT_EQ(target.load(bytes), 0);
    EXPECT_EQ(target.output("emit(holder.len()); emit(holder.keep); emit(holder.pointer == null);"),
              "2;1;true;");
}

// Chunks far larger than the writer's buffer end in the stream, not in the
// buffer: their end fields are filled in after the start went out. Instances
// between them make the writer hand its buffer on early as well.
TEST(StateFileRoundTrip, ChunksLargerThanTheWriteBufferReadBack)
{
    std::vector<uint8_t> bytes;
    {
        StateTestMachine source;
        // Points are added after i = 0, 4000, 8000, 12000 and 16000, which makes 20005 elements.
        // The first one lands at index 1, and the number 19999 at index 19999 + 5. The string is
        // 5000 * 10 = 50000 characters long.
        ASSERT_EQ(source.run(R"(
long <- "";
for (local i = 0; i < 5000; i++) long += "0123456789";
many <- [];
for (local i = 0; i < 20000; i++) { many.append(i); if (i % 4000 == 0) many.append(Point()); }
many[1].x = 41;
big <- {};
for (local i = 0; i < 3000; i++) big["k" + i] <- i * 2;
)"),
                  "");
        bytes = source.save();
        ASSERT_EQ(source.saveResult, 0);
    }
    // Makes sure the data is really large before the result of the restore is taken as proof.
    ASSERT_GT(bytes.size(), 200000u);
    StateTestMachine restored;
    ASSERT_EQ(restored.load(bytes), 0);
    EXPECT_EQ(
        restored.output("emit(long.len()); emit(long.slice(49990)); emit(many.len()); emit(many[19999 + 5]);"
                        "emit(many[1].x); emit(many[1] instanceof Point); emit(big.len()); emit(big.k2999);"),
        "50000;0123456789;20005;19999;41;true;3000;5998;");
}

// A list nested far deeper than the native stack could follow is saved,
// restored, and freed when the restored machine lets go of it, and so is
// what a load that fails half-way had built.
TEST(StateFileRoundTrip, DeeplyNestedStructuresSaveRestoreAndFree)
{
    // Each round wraps the previous table in an array inside a new table, so the chain is 400000
    // objects deep. Saving, loading or freeing it with one native call per level would overflow
    // the stack.
    constexpr const char* kBuild = R"(
deep <- null;
for (local i = 0; i < 200000; i++) deep = {next = [deep]};
)";
    constexpr const char* kCount = R"(
local n = 0;
for (local t = deep; t != null; t = t.next[0]) n++;
emit(n);
)";
    std::vector<uint8_t> bytes;
    {
        StateTestMachine source;
        ASSERT_EQ(source.run(kBuild), "");
        bytes = source.save();
        ASSERT_EQ(source.saveResult, 0);
    }
    {
        StateTestMachine restored;
        ASSERT_EQ(restored.load(bytes), 0);
        EXPECT_EQ(restored.output(kCount), "200000;");
        EXPECT_EQ(restored.output("deep = null; emit(\"freed\");"), "freed;");
        // Restored again, and kept until the machine closes.
        ASSERT_EQ(restored.load(bytes), 0);
    }
    StateTestMachine damaged;
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() * 3 / 4));
    EXPECT_EQ(damaged.load(cut), -2);
}

// The table lists objects by order key and, among equal keys, by address,
// however many objects there are and whether an order function ranks them.
TEST(StateFileRoundTrip, ReferenceTableIsInKeyThenAddressOrder)
{
    StateTestMachine m;
    // Each round adds an instance, a pair array, a string and a table, so 300 rounds give at least
    // 1200 objects. `i % 3` puts 100 instances on each of the keys 0, 1 and 0x7FFFFFFD, so the
    // address has to decide among many equal keys.
    ASSERT_EQ(m.run(R"(
items <- [];
for (local i = 0; i < 300; i++) { local p = Point(); p.x = i % 3; items.append([p, "s" + i, {n = i}]); }
function order(inst) { return inst.x == 2 ? 0x7FFFFFFD : inst.x; }
)"),
              "");
    // The cast gives both list elements the type const char*; a bare nullptr beside a string
    // literal would leave the list without a common type.
    for (const char* order : {static_cast<const char*>(nullptr), "order"}) {
        m.save(order);
        ASSERT_EQ(m.saveResult, 0);
        const auto& table = m.references.referenceTable;
        ASSERT_GT(table.size(), 1200u);
        for (size_t i = 1; i < table.size(); ++i) {
            const auto& a = table[i - 1];
            const auto& b = table[i];
            // The comparison is strict, so an object listed twice fails as well. The lookup below
            // must then give back the index of the very entry it was asked about.
            ASSERT_TRUE(a.order < b.order ||
                        (a.order == b.order && objectAddress(a.object) < objectAddress(b.object)))
                << "entry " << i << (order ? " with" : " without") << " an order function";
            EXPECT_EQ(m.references.findReferencePosition(b.object), static_cast<int>(i));
        }
    }
}

// Writes the state_file fuzz target's seeds into the folder
// VASKEL_STATE_SEEDS names (run on purpose: scripts/write-fuzz-seeds): machines
// holding closures with free variables and default values, a class line with
// static members and attributes, a suspended generator, and values at the
// ends of their ranges, each saved as the game would.
TEST(StateFileRoundTrip, DISABLED_WriteFuzzSeeds)
{
    // The DISABLED_ prefix keeps this test out of normal runs. When it is run without the variable
    // set, it stops here before writing anything.
    const char* folder = std::getenv("VASKEL_STATE_SEEDS");
    ASSERT_NE(folder, nullptr);
    // The generator is resumed twice, giving 0 and 3, and so is saved in mid-loop. The smallest
    // integer is written as -2147483647 - 1 because the minus applies to a literal already read,
    // and 2147483648 does not fit in 32 bits.
    const struct {
        const char* name;
        const char* script;
    } seeds[] = {
        {"closures", R"(
local base = 40;
add <- function(x, y = 2) : (base) { return base + x + y; };
counters <- [function() { return 1; }, add, function(a) { return a * 2; }];
)"},
        {"classes", R"(
class Shape </ kind = "abstract" /> { static count = 3; name = "shape"; function area() { return 0; } }
class Square extends Shape { side = 2; function area() { return side * side; } }
sq <- Square();
sq.side = 5;
kinds <- {shape = Shape, square = Square};
)"},
        {"generator", R"(
function numbers(limit) { for (local i = 0; i < limit; i++) yield i * 3; }
gen <- numbers(10);
first <- resume gen;
second <- resume gen;
)"},
        {"extremes", R"(
big <- 2147483647;
small <- -2147483647 - 1;
tiny <- 1.0e-38;
text <- "\xc3\xa9t\xc3\xa9 \t\n";
empty <- {list = [], table = {}, text = ""};
nested <- [[[[[1]]]]];
)"},
    };
    for (const auto& seed : seeds) {
        SCOPED_TRACE(seed.name);
        // A new machine for each seed keeps one script's globals out of the next file.
        StateTestMachine m;
        ASSERT_EQ(m.run(seed.script), "");
        const std::vector<uint8_t> bytes = m.save();
        ASSERT_EQ(m.saveResult, 0);
        TestFiles::writeBytes(std::string(folder) + "/" + seed.name + ".bin", bytes);
    }
}
