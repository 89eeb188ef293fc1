// Script machine speed on the workloads games lean on besides plain loops and
// calls: compiling small scripts at run time, metamethods, making and dropping
// objects, errors thrown and caught, the string library, sorting with a
// script comparator and foreach over tables and arrays. Each benchmark calls a script function that repeats
// one round of the workload n times; items are the operations a round performs, so the figures read per
// operation. bench/scripts holds the same workloads as script pairs timed against Lua.
#include <benchmark/benchmark.h>

#include <cstring>

#include "sqstdstring.h"
#include "squirrel.h"

namespace {

const char* const kWorkloads = R"nut(
function compileScripts(n) {
  local total = 0
  for (local i = 0; i < n; i++) {
    local text = "local a = " + i + ", b = [a, a * 2, \"x\"], s = 0\n" +
                 "local g = function(x) { return x + 1 }\n" +
                 "for (local j = 0; j < 3; j++) if (j != 1) s += g(b[j % 2])\n" +
                 "return s + b.len()"
    total += compilestring(text)()
  }
  return total
}

class Num {
  v = 0; last = 0
  constructor(x) { v = x }
  function _get(k) { return k.len() }
  function _set(k, x) { last = x }
  function _add(o) { return v + o.v }
  function _cmp(o) { return v - o.v }
  function _call(self, k) { return v * k }
}

function metamethods(n) {
  local a = Num(1), b = Num(2), base = {scale = 3}, t = {own = 1}
  delegate base : t
  local total = 0
  for (local i = 0; i < n; i++) {
    a.other = i
    total += a.missing + (a + b) + a(i & 7) + t.scale
    if (a < b) total++
  }
  return total
}

class Node {
  a = 0; b = null
  constructor(x) { a = x }
}

function makeAndDrop(n) {
  local total = 0
  for (local i = 0; i < n; i++) {
    local node = Node(i)
    local t = {x = i, y = i + 1, z = "s"}
    local f = function() : (node) { return node.a }
    total += t.y + f()
  }
  return total
}

function fail(i) {
  if (i & 1) throw "odd"
  throw {code = i}
}

function throwAndCatch(n) {
  local t = {here = 1}, total = 0
  for (local i = 0; i < n; i++) {
    try { fail(i) } catch (e) { total += typeof e == "string" ? 1 : e.code % 7 }
    try { total += t.missing } catch (e) { total += 2 }
  }
  return total
}

function stringLibrary(n) {
  local total = 0
  for (local i = 0; i < n; i++) {
    local t = strip(format("  %d;%s;%.3f;%x  ", i, "name" + (i % 10), i * 0.5, i))
    local parts = split(t, ";")
    total += parts[0].tointeger() + parts[2].tofloat().tointeger() + t.find(";", 6) + t.slice(0, 4).len()
  }
  return total
}

function sortWithComparator(n) {
  local a = [], x = 12345
  for (local i = 0; i < n; i++) { x = (x * 1103515245 + 12345) & 0x7FFFFFFF; a.push(x % 100000) }
  a.sort(function(p, q) { return q - p })
  return a[0]
}

// 100 elements each: a table with string keys, one with integer keys, an
// array, and an array of ten arrays of ten.
::named <- {}
::numbered <- {}
::list <- []
::grid <- []
for (local i = 0; i < 100; i++) {
  ::named["k" + i] <- i
  ::numbered[i * 7] <- i
  ::list.push(i)
}
for (local i = 0; i < 10; i++) ::grid.push(::list.slice(i * 10, i * 10 + 10))

function iterateStringKeys(n) {
  local total = 0, t = ::named
  for (local i = 0; i < n; i++) foreach (k, v in t) total += v
  return total
}

function iterateIntegerKeys(n) {
  local total = 0, t = ::numbered
  for (local i = 0; i < n; i++) foreach (k, v in t) total += k + v
  return total
}

function iterateArrayValues(n) {
  local total = 0, a = ::list
  for (local i = 0; i < n; i++) foreach (v in a) total += v
  return total
}

function iterateArrayIndexed(n) {
  local total = 0, a = ::list
  for (local i = 0; i < n; i++) foreach (j, v in a) total += j ^ v
  return total
}

function iterateNested(n) {
  local total = 0, g = ::grid
  for (local i = 0; i < n; i++) foreach (row in g) foreach (v in row) total += v
  return total
}
)nut";

class WorkloadScript {
public:
    WorkloadScript()
    {
        v_ = sq_open(1024);
        sq_pushroottable(v_);
        sqstd_register_stringlib(v_);
        sq_pop(v_, 1);
        ok_ = SQ_SUCCEEDED(
            sq_compilebuffer(v_, kWorkloads, (SQInteger)std::strlen(kWorkloads), "workloads.nut", SQTrue));
        if (ok_) {
            sq_pushroottable(v_);
            ok_ = SQ_SUCCEEDED(sq_call(v_, 1, SQFalse, SQTrue));
        }
        sq_settop(v_, 0);
    }
    ~WorkloadScript() { sq_close(v_); }
    WorkloadScript(const WorkloadScript&) = delete;
    WorkloadScript& operator=(const WorkloadScript&) = delete;

    bool call(const char* name, SQInteger n)
    {
        if (!ok_) return false;
        sq_pushroottable(v_);
        sq_pushstring(v_, name, -1);
        bool ok = SQ_SUCCEEDED(sq_get(v_, -2));
        if (ok) {
            sq_pushroottable(v_);
            sq_pushinteger(v_, n);
            ok = SQ_SUCCEEDED(sq_call(v_, 2, SQTrue, SQFalse));
        }
        sq_settop(v_, 0);
        return ok;
    }

private:
    HSQUIRRELVM v_;
    bool ok_;
};

// Calls the named function with `rounds` per iteration; `perRound` is the
// number of operations one round performs.
void runWorkload(benchmark::State& state, const char* name, SQInteger rounds, int64_t perRound)
{
    WorkloadScript script;
    for (auto _ : state) {
        if (!script.call(name, rounds)) {
            state.SkipWithError("script failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * rounds * perRound);
}

// A script compiled and run.
void BM_WorkloadCompileString(benchmark::State& state)
{
    runWorkload(state, "compileScripts", 200, 1);
}
// _set, _get, _add, _call, a delegate read and _cmp: six lookups or calls.
void BM_WorkloadMetamethods(benchmark::State& state)
{
    runWorkload(state, "metamethods", 10000, 6);
}
// An instance, a table and a closure made and dropped.
void BM_WorkloadMakeAndDrop(benchmark::State& state)
{
    runWorkload(state, "makeAndDrop", 10000, 3);
}
// A thrown value caught and a missing key's error caught.
void BM_WorkloadThrowAndCatch(benchmark::State& state)
{
    runWorkload(state, "throwAndCatch", 10000, 2);
}
// format, strip, split, tointeger, tofloat, find, slice: seven library calls.
void BM_WorkloadStringLibrary(benchmark::State& state)
{
    runWorkload(state, "stringLibrary", 5000, 7);
}
// One element of a 10,000-element array sorted with a script comparator.
void BM_WorkloadSortWithComparator(benchmark::State& state)
{
    runWorkload(state, "sortWithComparator", 10000, 1);
}

// One element visited by foreach: of a table with string keys, of one with
// integer keys, of an array without and with its index, and of arrays
// nested in an array.
void BM_WorkloadForeachStringKeys(benchmark::State& state)
{
    runWorkload(state, "iterateStringKeys", 1000, 100);
}
void BM_WorkloadForeachIntegerKeys(benchmark::State& state)
{
    runWorkload(state, "iterateIntegerKeys", 1000, 100);
}
void BM_WorkloadForeachArray(benchmark::State& state)
{
    runWorkload(state, "iterateArrayValues", 1000, 100);
}
void BM_WorkloadForeachArrayIndexed(benchmark::State& state)
{
    runWorkload(state, "iterateArrayIndexed", 1000, 100);
}
void BM_WorkloadForeachNested(benchmark::State& state)
{
    runWorkload(state, "iterateNested", 1000, 100);
}

}  // namespace

BENCHMARK(BM_WorkloadCompileString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkloadMetamethods)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkloadMakeAndDrop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkloadThrowAndCatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkloadStringLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkloadSortWithComparator)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkloadForeachStringKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkloadForeachIntegerKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkloadForeachArray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkloadForeachArrayIndexed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkloadForeachNested)->Unit(benchmark::kMillisecond);
