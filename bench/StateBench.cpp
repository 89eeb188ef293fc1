// Saving and restoring a script machine of about 100,000 objects (tables,
// arrays, instances, closures and strings) through an in-memory stream.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Script/CMemoryStateStream.h"
#include "Script/CReferenceTable.h"
#include "Script/ScriptBinding.h"
#include "Script/StateFileGlobals.h"
#include "squirrel.h"

namespace {

using namespace Vaskel::Squirrel;

constexpr const char* kSetup = R"(
class Item { id = 0; next = null; function describe() { return "item" + id; } }
function info(inst = null) { if (inst == null) return Item(); }
function extra(inst) {}
)";

// 20,000 groups of five objects: a table, an array, an instance, a closure
// and a string, linked to each other and to the previous group.
constexpr const char* kBuild = R"(
world <- [];
local previous = null;
for (local i = 0; i < 20000; i++) {
    local item = Item();
    item.id = i;
    item.next = previous;
    local name = "name" + i;
    local group = {name = name, item = item, values = [i, i * 0.5, name], get = function() { return i; }};
    world.append(group);
    previous = item;
}
)";

struct Machine {
    Machine()
    {
        v = sq_open(1024);
        InstallScriptVm(v);
        run(kSetup);
    }
    ~Machine()
    {
        table.clearReferenceTable();
        RemoveScriptVm();
        sq_close(v);
    }
    void run(const char* source)
    {
        SQInteger top = sq_gettop(v);
        if (SQ_SUCCEEDED(
                sq_compilebuffer(v, source, static_cast<SQInteger>(std::strlen(source)), "bench", SQFalse))) {
            sq_pushroottable(v);
            sq_call(v, 1, SQFalse, SQFalse);
        }
        sq_settop(v, top);
    }
    SquirrelObject global(const char* name) { return GetRootTable().GetValue(name); }
    // Into a stream that keeps its memory between saves, as a file's
    // buffers do, so that the figure is the serializer's own cost.
    const std::vector<uint8_t>& save()
    {
        CreateReferenceTable(table, SquirrelObject(), SquirrelObject());
        stream.reset();
        SerializeRootTable(table, &stream, global("info"), global("extra"), SquirrelObject());
        return stream.data();
    }
    HSQUIRRELVM v;
    CReferenceTable table;
    CMemoryStateStream stream;
};

void BM_StateSave100k(benchmark::State& state)
{
    Machine machine;
    machine.run(kBuild);
    size_t bytes = 0, objects = 0;
    for (auto _ : state) {
        const std::vector<uint8_t>& file = machine.save();
        bytes = file.size();
        objects = machine.table.referenceTable.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["objects"] = static_cast<double>(objects);
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StateSave100k)->Unit(benchmark::kMillisecond);

void BM_StateLoad100k(benchmark::State& state)
{
    std::vector<uint8_t> file;
    {
        Machine source;
        source.run(kBuild);
        file = source.save();
    }
    Machine target;
    int result = 0;
    for (auto _ : state) {
        // Freeing the previous round's objects is not part of a load.
        state.PauseTiming();
        target.table.clearReferenceTable();
        target.run("world <- null;");
        sq_collectgarbage(target.v);
        CMemoryStateStream stream(file);
        state.ResumeTiming();
        result = DeserializeRootTable(target.table, &stream, target.global("info"), target.global("extra"),
                                      SquirrelObject());
    }
    state.counters["result"] = result;
    state.counters["objects"] = static_cast<double>(target.table.referenceTable.size());
}
BENCHMARK(BM_StateLoad100k)->Unit(benchmark::kMillisecond);

}  // namespace
