// Script machine speed: each benchmark compiles a small script once and then
// calls one of its functions per iteration.
#include <benchmark/benchmark.h>

#include <string>

#include "sqstdstring.h"
#include "squirrel.h"

namespace {

// Squirrel source shared by all the benchmarks here. Running it once stores its functions and the
// Point class in the root table, where ScriptFixture::call later finds them by name. The keep
// functions also leave their data there under "live", so it outlasts the call that built it.
const char* const kScript = R"(
function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) }

function intLoop() {
  local s = 0
  for (local i = 0; i < 100000; i++) s += (i * 7) % 13 - (i >> 2)
  return s
}

function floatLoop() {
  local s = 0.0, x = 0.5
  for (local i = 0; i < 100000; i++) { s += x * 1.5 - s / 3.0; x += 0.25 }
  return s
}

function tableInsertLookup() {
  local t = {}
  for (local i = 0; i < 10000; i++) t["k" + (i % 1000)] <- i
  local s = 0
  for (local i = 0; i < 20000; i++) s += t["k" + (i % 1000)]
  for (local i = 0; i < 10000; i++) t[i] <- i
  foreach (k, v in t) s += v
  return s
}

function arrayPushSort() {
  local a = []
  local x = 12345
  for (local i = 0; i < 10000; i++) { x = (x * 1103515245 + 12345) & 0x7FFFFFFF; a.push(x % 100000) }
  local b = clone a
  a.sort()
  b.sort(function(p, q) { return q <=> p })
  return a[0] + b[0]
}

function stringConcatFormat() {
  local s = ""
  for (local i = 0; i < 2000; i++) s += i
  local n = 0
  for (local i = 0; i < 2000; i++) n += format("%d:%s:%.2f", i, "x", i * 0.5).len()
  return s.len() + n
}

class Point {
  x = 0; y = 0
  constructor(a, b) { x = a; y = b }
  function add(o) { x += o.x; y += o.y; return this }
  function len2() { return x * x + y * y }
}

function methodCalls() {
  local p = Point(0, 0), d = Point(1, 2)
  local s = 0
  for (local i = 0; i < 50000; i++) { p.add(d); s += p.len2() & 0xFF }
  return s
}

function closures() {
  local s = 0
  for (local i = 0; i < 20000; i++) {
    local k = i
    local f = function(v) : (k) { return v + k }
    s += f(1)
  }
  return s
}

function gen(n) { for (local i = 0; i < n; i++) yield i }

// `count` small tables, all reachable from one array in the root table.
function keepLive(count) {
  ::live <- array(count)
  for (local i = 0; i < count; i++) ::live[i] = { n = i }
  return count
}

// `count` records, each appended at the tail of the one before and holding
// 8 small tables: older objects point to newer ones, the whole list from
// the root table.
function keepTailRecords(count) {
  local head = [null], tail = head
  for (local i = 0; i < count; i++) {
    local r = []
    for (local k = 0; k < 8; k++) r.append({ v = i + k })
    r.append(null)
    tail[tail.len() - 1] = r
    tail = r
  }
  ::live <- head
  return count
}

// A list of `count` [{v = i}, next] nodes, each appended at the tail.
function keepTailList(count) {
  local head = [{ v = 0 }, null], tail = head
  for (local i = 1; i < count; i++) {
    local node = [{ v = i }, null]
    tail[1] = node
    tail = node
  }
  ::live <- head
  return count
}

function generators() {
  local s = 0
  foreach (v in gen(50000)) s += v
  return s
}
)";

struct ScriptFixture {
    // Owned by the fixture: opened in the constructor, closed in the destructor.
    HSQUIRRELVM v;
    ScriptFixture()
    {
        v = sq_open(1024);
        sq_pushroottable(v);
        // Registers into the table on top of the stack, here the root table; stringConcatFormat
        // needs its format function.
        sqstd_register_stringlib(v);
        sq_pop(v, 1);
        // A copy, because the text is edited before it is compiled.
        std::string text = kScript;
        // The spaceship operator does not exist in this language version.
        for (size_t p; (p = text.find("q <=> p")) != std::string::npos;) text.replace(p, 7, "q - p");
        if (SQ_SUCCEEDED(sq_compilebuffer(v, text.c_str(), (SQInteger)text.size(), "bench.nut", SQTrue))) {
            sq_pushroottable(v);
            // The 1 counts the root table pushed as "this", so the script's top-level declarations
            // become root table slots. If compiling failed, none exist and call() returns false at
            // its lookup.
            sq_call(v, 1, SQFalse, SQTrue);
        }
        sq_settop(v, 0);
    }
    ~ScriptFixture() { sq_close(v); }

    // Calls a root table function by name and discards its result. Returns false if the name is
    // missing or the script raises an error.
    bool call(const char* name, SQInteger arg, bool withArg)
    {
        sq_pushroottable(v);
        sq_pushstring(v, name, -1);
        // Index -2 is the root table beneath the name; on success the function takes the name's
        // place.
        if (SQ_FAILED(sq_get(v, -2))) return false;
        sq_pushroottable(v);
        if (withArg) sq_pushinteger(v, arg);
        // The argument count includes "this", hence 2 with an argument and 1 without.
        bool ok = SQ_SUCCEEDED(sq_call(v, withArg ? 2 : 1, SQTrue, SQFalse));
        // Drops the table, the function and its result, so repeated calls do not grow the stack.
        sq_settop(v, 0);
        return ok;
    }
};

// Compiles outside the timed loop, then reuses one machine for every iteration. Set withArg only
// for functions that declare a parameter, since Squirrel rejects a surplus argument.
void runScript(benchmark::State& state, const char* name, SQInteger arg = 0, bool withArg = false)
{
    ScriptFixture f;
    for (auto _ : state) {
        if (!f.call(name, arg, withArg)) {
            state.SkipWithError("script failed");
            // SkipWithError does not leave the loop by itself.
            break;
        }
    }
}

void BM_ScriptFib27(benchmark::State& state)
{
    // Plain double recursion: fib(27) returns 196,418 after 635,621 calls, so call overhead
    // dominates.
    runScript(state, "fib", 27, true);
}
void BM_ScriptIntLoop(benchmark::State& state)
{
    runScript(state, "intLoop");
}
void BM_ScriptFloatLoop(benchmark::State& state)
{
    // Subtracting s / 3.0 keeps the sum near 4.5 times x, so it ends around 112,500 instead of
    // running away.
    runScript(state, "floatLoop");
}
void BM_ScriptTableInsertLookup(benchmark::State& state)
{
    // Only 1,000 string keys are distinct, so the first loop makes 1,000 inserts and 9,000
    // overwrites; the integer keys then grow the table to 11,000 entries.
    runScript(state, "tableInsertLookup");
}
void BM_ScriptArrayPushSort(benchmark::State& state)
{
    // The array is cloned before sorting, so the built-in order and the script comparator both
    // start from the same unsorted values.
    runScript(state, "arrayPushSort");
}
void BM_ScriptStringConcatFormat(benchmark::State& state)
{
    // The string grows to 6,890 characters, and each append makes a new one.
    runScript(state, "stringConcatFormat");
}
void BM_ScriptMethodCalls(benchmark::State& state)
{
    // Two method calls per pass, 100,000 in all; the mask keeps the sum small while the point's
    // coordinates grow.
    runScript(state, "methodCalls");
}
void BM_ScriptClosures(benchmark::State& state)
{
    // Each pass creates a new closure that captures its own k, so creation is timed along with the
    // call.
    runScript(state, "closures");
}
void BM_ScriptGenerators(benchmark::State& state)
{
    // One generator is resumed for all 50,000 values, so suspending and resuming outweigh
    // creation.
    runScript(state, "generators");
}

// One collection of a machine that holds what `keep` made, and no garbage:
// the time marking takes, all of it.
void collectLive(benchmark::State& state, const char* keep, SQInteger count)
{
    ScriptFixture f;
    if (!f.call(keep, count, true)) {
        state.SkipWithError("script failed");
        return;
    }
    // The data stays reachable from the root table, so each iteration marks the same objects
    // again.
    for (auto _ : state) benchmark::DoNotOptimize(sq_collectgarbage(f.v));
}

// A million small tables in one array.
void BM_ScriptCollectMillionLiveObjects(benchmark::State& state)
{
    collectLive(state, "keepLive", 1000000);
}
// 1.8 million objects nested 200,000 deep, each level deeper made later.
void BM_ScriptCollectTailAppendedRecords(benchmark::State& state)
{
    // Each record is one array and 8 tables: 200,000 x 9 = 1.8 million.
    collectLive(state, "keepTailRecords", 200000);
}
// 4 million objects nested 2 million deep, likewise.
void BM_ScriptCollectTailAppendedList(benchmark::State& state)
{
    collectLive(state, "keepTailList", 2000000);
}

}  // namespace

BENCHMARK(BM_ScriptFib27)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptIntLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptFloatLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptTableInsertLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptArrayPushSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptStringConcatFormat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptMethodCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptClosures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptGenerators)->Unit(benchmark::kMillisecond);
// The three collection cases rebuild their data, untimed, each time the library re-enters them to
// settle the iteration count.
BENCHMARK(BM_ScriptCollectMillionLiveObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptCollectTailAppendedRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptCollectTailAppendedList)->Unit(benchmark::kMillisecond);
