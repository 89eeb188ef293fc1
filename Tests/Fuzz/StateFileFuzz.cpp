// The script machine's state-file loader over malformed input: every input
// is loaded into a fresh machine that holds a class and instance callbacks,
// as a game's machine does, and the machine is then collected and closed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Script/CMemoryStateStream.h"
#include "Script/CReferenceTable.h"
#include "Script/ScriptBinding.h"
#include "Script/StateFileGlobals.h"
#include "squirrel.h"

namespace {

constexpr const char* kSetup = R"(
class Point { x = 0; y = 0; function sum() { return x + y; } }
function info(inst = null) { if (inst == null) return Point(); }
function extra(inst) {}
)";

void runSetup(HSQUIRRELVM v)
{
    SQInteger top = sq_gettop(v);
    if (SQ_SUCCEEDED(
            sq_compilebuffer(v, kSetup, static_cast<SQInteger>(std::strlen(kSetup)), "setup", SQFalse))) {
        sq_pushroottable(v);
        sq_call(v, 1, SQFalse, SQFalse);
    }
    sq_settop(v, top);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Vaskel::Squirrel;
    HSQUIRRELVM v = sq_open(1024);
    InstallScriptVm(v);
    runSetup(v);
    {
        CReferenceTable table;
        CMemoryStateStream stream(std::vector<uint8_t>(data, data + size));
        SquirrelObject root = GetRootTable();
        DeserializeRootTable(table, &stream, root.GetValue("info"), root.GetValue("extra"), SquirrelObject());
        // Whatever was restored must survive a save of its own.
        CreateReferenceTable(table, SquirrelObject(), SquirrelObject());
        CMemoryStateStream again;
        SerializeRootTable(table, &again, root.GetValue("info"), root.GetValue("extra"), SquirrelObject());
    }
    sq_collectgarbage(v);
    RemoveScriptVm();
    sq_close(v);
    return 0;
}
