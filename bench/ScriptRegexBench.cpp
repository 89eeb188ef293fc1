// Regular-expression speed: the string library's `regexp` class searching,
// matching and capturing over 200 short text lines, one benchmark per
// operation and kind of pattern. Each reports the time of one call of the
// operation (`per_call`) and the heap allocations made per call outside the
// script machine's own allocator (`new_per_call`): the matcher's share.
// bench/scripts/regexp.nut runs the same kind of work beside Lua 5.4.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "AllocationCount.h"
#include "sqstdstring.h"
#include "squirrel.h"

namespace {

// Must equal the loop bound in kScript that fills "lines": both counters are scaled by it, so
// changing one alone would skew the per-call figures.
constexpr int kLines = 200;

// The lines: "item 12: bob@mail.com 2024-6-22 score=249 <tag1> skip", some
// without the address or the date.
const char* const kScript = R"(
local names = ["alice", "bob", "Carol", "dave", "Eve", "frank", "Grace", "heidi"]
local hosts = ["example", "mail", "Post", "net"]
local states = ["ok", "fail", "skip"]
lines <- []
local x = 1
for (local i = 0; i < 200; i++) {
  x = (x * 75 + 74) % 65537
  local line = "item " + i + ": " + names[x % 8]
  if (i % 5 != 0) line += "@" + hosts[x % 4] + ".com"
  if (i % 7 != 0) line += " " + (2000 + x % 25) + "-" + (1 + x % 12) + "-" + (1 + x % 28)
  line += " score=" + (x % 1000) + " <tag" + (x % 16) + "> " + states[x % 3]
  lines.append(line)
}

function search(rex) {
  local n = 0
  foreach (line in lines) {
    local m = rex.search(line)
    if (m != null) n += m.end
  }
  return n
}

function match(rex) {
  local n = 0
  foreach (line in lines) if (rex.match(line)) n++
  return n
}

function capture(rex) {
  local n = 0
  foreach (line in lines) {
    local c = rex.capture(line)
    if (c != null) n += c.len()
  }
  return n
}
)";

// One pattern and the label it gets in the benchmark's name. Both point to string literals, so
// copies stay valid for the whole run.
struct SPattern {
    const char* name;
    const char* pattern;
};

// Backslashes are doubled for C++ only: "score=(\\d+)" reaches the regexp class as score=(\d+).
const SPattern kPatterns[] = {
    {"literal", "score="},
    {"digits", "score=(\\d+)"},
    {"date", "(\\d+)-(\\d+)-(\\d+)"},
    {"address", "(\\w+)@(\\w+)\\.(\\w+)"},
    {"alternation", "(ok|fail|skip)$"},
    {"alternation_words", "(alice|bob|Carol|dave|Eve)@"},
    {"repeated_groups", "((\\w+)\\s)+"},
    {"classes", "[A-Z][a-z]+"},
    {"negated_class", "([^ ]+)@([^ ]+)"},
    {"anchored", "^item (\\d+): (\\w+)"},
    {"at_end", "(\\w+)$"},
    {"repeated_alternation", "(?:(\\a)|(\\d)|(\\s))+"},
    {"lazy", "<.*>"},
    {"lazy_to_word", "@.*com"},
    {"whole_line", "item \\d+: \\w+.*"},
};

// Each string is both a function name in kScript and a part of the benchmark's name, so the two
// must be renamed together.
const char* const kOperations[] = {"search", "match", "capture"};

// A machine holding the script's lines and one compiled regexp. Check ready before using call().
struct ScriptFixture {
    HSQUIRRELVM v;
    // Zeroed at the start because the destructor passes it to sq_release even when no regexp was
    // made.
    HSQOBJECT rex{};
    bool ready = false;

    explicit ScriptFixture(const char* pattern)
    {
        v = sq_open(1024);
        sq_pushroottable(v);
        // Puts the regexp class in the root table, where makeRegexp looks it up.
        sqstd_register_stringlib(v);
        sq_pop(v, 1);
        ready =
            SQ_SUCCEEDED(sq_compilebuffer(v, kScript, (SQInteger)std::strlen(kScript), "bench.nut", SQTrue));
        if (ready) {
            sq_pushroottable(v);
            // Builds the lines and defines the three operations, so neither is timed.
            ready = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue));
        }
        sq_settop(v, 0);
        if (ready) ready = makeRegexp(pattern);
    }
    ~ScriptFixture()
    {
        // The reference must go before sq_close, while the machine still exists.
        sq_release(v, &rex);
        sq_close(v);
    }

    // Compiles the pattern once by calling the regexp class, and keeps the instance in rex.
    // Returns false if the class is missing or its constructor raises an error.
    bool makeRegexp(const char* pattern)
    {
        sq_pushroottable(v);
        sq_pushstring(v, "regexp", -1);
        bool ok = SQ_SUCCEEDED(sq_get(v, -2));
        if (ok) {
            sq_pushroottable(v);
            sq_pushstring(v, pattern, -1);
            ok = SQ_SUCCEEDED(sq_call(v, 2, SQTrue, SQTrue));
        }
        if (ok) {
            sq_getstackobj(v, -1, &rex);
            // sq_getstackobj takes no reference, so without this one the instance could be freed
            // when the stack is cleared below.
            sq_addref(v, &rex);
        }
        sq_settop(v, 0);
        return ok;
    }

    // Runs one operation over all the lines with the stored regexp; the function's own count is
    // discarded.
    bool call(const char* function)
    {
        sq_pushroottable(v);
        sq_pushstring(v, function, -1);
        if (SQ_FAILED(sq_get(v, -2))) return false;
        sq_pushroottable(v);
        sq_pushobject(v, rex);
        bool ok = SQ_SUCCEEDED(sq_call(v, 2, SQTrue, SQFalse));
        sq_settop(v, 0);
        return ok;
    }
};

void runOperation(benchmark::State& state, const char* operation, const char* pattern)
{
    ScriptFixture f(pattern);
    if (!f.ready) {
        state.SkipWithError("script failed");
        return;
    }
    // Read after the fixture is built, so setup allocations are not counted.
    long allocationsBefore = AllocationCount();
    for (auto _ : state) {
        if (!f.call(operation)) {
            state.SkipWithError("script failed");
            break;
        }
    }
    long allocations = AllocationCount() - allocationsBefore;
    // The inverted rate gives time per line: an iteration of 100 microseconds over 200 lines
    // reports 0.5 microseconds.
    state.counters["per_call"] = benchmark::Counter(
        kLines, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // Divided by the lines here and by the iterations in the library: 4,000 allocations over 10
    // iterations give 4,000 / 200 / 10 = 2 per call.
    state.counters["new_per_call"] =
        benchmark::Counter(static_cast<double>(allocations) / kLines, benchmark::Counter::kAvgIterations);
}

// Initialising this constant registers the benchmarks before main runs: 3 operations times 15
// patterns make 45, with names such as BM_ScriptRegex/search/digits.
const bool registered = [] {
    for (const char* operation : kOperations) {
        for (const SPattern& p : kPatterns) {
            std::string name = std::string("BM_ScriptRegex/") + operation + "/" + p.name;
            // Captures by value, because the lambda runs long after the loop variables are gone.
            benchmark::RegisterBenchmark(name.c_str(), [operation, p](benchmark::State& state) {
                runOperation(state, operation, p.pattern);
            })->Unit(benchmark::kMicrosecond);
        }
    }
    return true;
}();

}  // namespace
