// Script threads and generators: made, called, suspended, woken and ended,
// timed per thread (the "thread" counter is the time of one).
#include <benchmark/benchmark.h>

#include <cstring>

#include "squirrel.h"

namespace {

const char* const kScript = R"(
function body(n) { local got = ::suspend(n * 2); return got + n }

// Each thread ends before the next one is made, as a game's short tasks do.
function oneAtATime(count) {
  local s = 0
  for (local i = 0; i < count; i++) {
    local th = ::newthread(body)
    s += th.call(i) + th.wakeup(3)
  }
  return s
}

// All threads wait suspended at once before any is woken.
function allAtOnce(count) {
  local threads = array(count), s = 0
  for (local i = 0; i < count; i++) {
    threads[i] = ::newthread(body)
    s += threads[i].call(i)
  }
  foreach (th in threads) s += th.wakeup(3)
  return s
}

function gen(n) { yield n * 2; return n }

// Generators keep a suspended frame outside any thread's stack.
function generators(count) {
  local s = 0
  for (local i = 0; i < count; i++) {
    local g = gen(i)
    s += resume g
    resume g
  }
  return s
}
)";

constexpr SQInteger kThreadsPerIteration = 1000;

struct ThreadScript {
    HSQUIRRELVM v;
    ThreadScript()
    {
        v = sq_open(1024);
        if (SQ_SUCCEEDED(
                sq_compilebuffer(v, kScript, (SQInteger)std::strlen(kScript), "threads.nut", SQTrue))) {
            sq_pushroottable(v);
            sq_call(v, 1, SQFalse, SQTrue);
        }
        sq_settop(v, 0);
    }
    ~ThreadScript() { sq_close(v); }
    ThreadScript(const ThreadScript&) = delete;
    ThreadScript& operator=(const ThreadScript&) = delete;

    bool call(const char* name)
    {
        sq_pushroottable(v);
        sq_pushstring(v, name, -1);
        if (SQ_FAILED(sq_get(v, -2))) return false;
        sq_pushroottable(v);
        sq_pushinteger(v, kThreadsPerIteration);
        bool ok = SQ_SUCCEEDED(sq_call(v, 2, SQTrue, SQFalse));
        sq_settop(v, 0);
        return ok;
    }
};

void runThreads(benchmark::State& state, const char* name)
{
    ThreadScript script;
    // A machine's first threads back their stacks' first pages; what is
    // timed is the machine once its threads have come and gone.
    if (!script.call(name)) state.SkipWithError("script failed");
    for (auto _ : state) {
        if (!script.call(name)) {
            state.SkipWithError("script failed");
            break;
        }
    }
    state.counters["thread"] =
        benchmark::Counter((double)kThreadsPerIteration,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ScriptThreadsOneAtATime(benchmark::State& state)
{
    runThreads(state, "oneAtATime");
}
void BM_ScriptThreadsAllAtOnce(benchmark::State& state)
{
    runThreads(state, "allAtOnce");
}
void BM_ScriptGeneratorsMadeAndResumed(benchmark::State& state)
{
    runThreads(state, "generators");
}

}  // namespace

BENCHMARK(BM_ScriptThreadsOneAtATime)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptThreadsAllAtOnce)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptGeneratorsMadeAndResumed)->Unit(benchmark::kMicrosecond);
