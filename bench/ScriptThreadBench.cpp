// Script threads and generators: made, called, suspended, woken and ended,
// one at a time, all at once, as a steady population that churns, as
// crowds, and as frames of host calls whose crowds vary; timed per thread
// (the "thread" counter is the time of one). Warm: on a machine whose
// threads have come and gone before; cold: the first calls of a new
// machine (a script run by `sq`, a host's first call), where crowds that
// come back within the call find the stacks of the first.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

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

// A steady population, as a game's animations: 40 threads wait suspended;
// then, `rounds` times, 10 of them end and 10 new ones start.
function churn(rounds) {
  local alive = array(40), s = 0
  for (local i = 0; i < alive.len(); i++) {
    alive[i] = ::newthread(body)
    s += alive[i].call(i)
  }
  for (local r = 0; r < rounds; r++) {
    local first = (r * 10) % alive.len()
    for (local i = first; i < first + 10; i++) {
      s += alive[i].wakeup(3)
      alive[i] = null
    }
    for (local i = first; i < first + 10; i++) {
      alive[i] = ::newthread(body)
      s += alive[i].call(i)
    }
  }
  return s
}

// A crowd: 1,000 threads wait suspended at once, then all are dropped
// unwoken; `rounds` times.
function crowd(rounds) {
  local s = 0
  for (local r = 0; r < rounds; r++) {
    local threads = array(1000)
    for (local i = 0; i < threads.len(); i++) {
      threads[i] = ::newthread(body)
      s += threads[i].call(i)
    }
  }
  return s
}

// Crowds that are woken: `rounds` times, 300 threads wait suspended at
// once, then each is woken to its end.
function wokenCrowds(rounds) {
  local s = 0
  for (local r = 0; r < rounds; r++) {
    local threads = array(300)
    for (local i = 0; i < threads.len(); i++) {
      threads[i] = ::newthread(body)
      s += threads[i].call(i)
    }
    foreach (th in threads) s += th.wakeup(3)
  }
  return s
}

// One host call of a frame whose crowd varies: `count` threads wait
// suspended at once, then all are dropped unwoken.
function crowdOf(count) {
  local threads = array(count), s = 0
  for (local i = 0; i < count; i++) {
    threads[i] = ::newthread(body)
    s += threads[i].call(i)
  }
  return s
}

// A host call that makes no thread: a frame's callback, draw or query.
function noThreads(n) { return n }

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

    bool call(const char* name, SQInteger count)
    {
        sq_pushroottable(v);
        sq_pushstring(v, name, -1);
        if (SQ_FAILED(sq_get(v, -2))) return false;
        sq_pushroottable(v);
        sq_pushinteger(v, count);
        bool ok = SQ_SUCCEEDED(sq_call(v, 2, SQTrue, SQFalse));
        sq_settop(v, 0);
        return ok;
    }
};

// One script function timed warm and cold: its benchmark's name, the host
// calls of one iteration (a function and its argument, and where a frame
// makes two calls, the second) and the threads one iteration starts.
struct SThreadCase {
    const char* benchmark;
    const char* function;
    SQInteger count;
    SQInteger threads;
    benchmark::TimeUnit unit;
    const char* thenFunction = nullptr;
    SQInteger thenCount = 0;
};

bool callOnce(ThreadScript& script, const SThreadCase& c)
{
    return script.call(c.function, c.count) && (!c.thenFunction || script.call(c.thenFunction, c.thenCount));
}

void countThreads(benchmark::State& state, SQInteger threads)
{
    state.counters["thread"] = benchmark::Counter(
        (double)threads, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Times the first calls of a case on a new machine each time.
void runThreadsCold(benchmark::State& state, const SThreadCase& c)
{
    for (auto _ : state) {
        state.PauseTiming();
        {
            ThreadScript script;
            state.ResumeTiming();
            const bool ok = callOnce(script, c);
            state.PauseTiming();
            if (!ok) {
                state.SkipWithError("script failed");
                break;
            }
        }
        state.ResumeTiming();
    }
    countThreads(state, c.threads);
}

// Times the calls of a case on one machine.
void runThreads(benchmark::State& state, const SThreadCase& c)
{
    ThreadScript script;
    // A machine's first threads back their stacks' first pages, and a crowd
    // of threads keeps its stacks from the second run that has it on; what
    // is timed is the machine once its threads have come and gone so.
    for (int warmUp = 0; warmUp < 2; ++warmUp)
        if (!callOnce(script, c)) state.SkipWithError("script failed");
    for (auto _ : state) {
        if (!callOnce(script, c)) {
            state.SkipWithError("script failed");
            break;
        }
    }
    countThreads(state, c.threads);
}

constexpr SQInteger kChurnRounds = 5000;
constexpr SQInteger kCrowds = 100;
constexpr SQInteger kWokenCrowds = 40;

const SThreadCase kThreadCases[] = {
    {"BM_ScriptThreadsOneAtATime", "oneAtATime", kThreadsPerIteration, kThreadsPerIteration,
     benchmark::kMicrosecond},
    {"BM_ScriptThreadsAllAtOnce", "allAtOnce", kThreadsPerIteration, kThreadsPerIteration,
     benchmark::kMicrosecond},
    // 40 threads and 5,000 rounds of 10 ending and 10 starting.
    {"BM_ScriptThreadsChurn", "churn", kChurnRounds, 40 + kChurnRounds * 10, benchmark::kMillisecond},
    // 100 crowds of 1,000 threads: cold, the crowds after the first find the
    // first one's stacks.
    {"BM_ScriptThreadsCrowd", "crowd", kCrowds, kCrowds * 1000, benchmark::kMillisecond},
    // 40 crowds of 300 woken threads.
    {"BM_ScriptThreadsWokenCrowds", "wokenCrowds", kWokenCrowds, kWokenCrowds * 300, benchmark::kMillisecond},
    {"BM_ScriptGeneratorsMadeAndResumed", "generators", kThreadsPerIteration, kThreadsPerIteration,
     benchmark::kMicrosecond},
    // A frame of two host calls: one keeps 200 threads suspended at once,
    // the next makes none.
    {"BM_ScriptThreadsCrowdThenNone", "crowdOf", 200, 200, benchmark::kMicrosecond, "noThreads", 0},
    // A frame of two host calls with crowds of 300 and 100.
    {"BM_ScriptThreadsCrowdsOf300And100", "crowdOf", 300, 400, benchmark::kMicrosecond, "crowdOf", 100},
};

// Every case warm under its name, then every case cold, with "Cold" after it.
const bool registered = [] {
    for (const bool cold : {false, true}) {
        for (const SThreadCase& c : kThreadCases) {
            const std::string name = std::string(c.benchmark) + (cold ? "Cold" : "");
            benchmark::RegisterBenchmark(name.c_str(), [c, cold](benchmark::State& state) {
                (cold ? runThreadsCold : runThreads)(state, c);
            })->Unit(c.unit);
        }
    }
    return true;
}();

}  // namespace
