#pragma once
// A script machine for the state-file tests: the binding machine with a
// native `emit` that records its argument, a script class Point and the
// instance callbacks info/extra, as the game's start script would set up.
#include <string>
#include <vector>

#include "Script/CMemoryStateStream.h"
#include "Script/CReferenceTable.h"
#include "Script/StateFileGlobals.h"
#include "ScriptBindingTestVm.h"

inline std::string& emittedText()
{
    static std::string text;
    return text;
}

inline SQInteger emitNative(HSQUIRRELVM v)
{
    sq_tostring(v, 2);
    const SQChar* s = nullptr;
    sq_getstring(v, -1, &s);
    emittedText() += s ? s : "?";
    emittedText() += ";";
    sq_pop(v, 1);
    return 0;
}

inline constexpr const char* kStateTestSetup = R"(
class Point {
    x = 0;
    y = 0;
    function sum() { return x + y; }
}
function info(inst = null) { if (inst == null) return Point(); }
function extra(inst) {}
)";

class StateTestMachine : public ScriptBindingTestVm {
public:
    StateTestMachine()
    {
        sq_pushroottable(v);
        sq_pushstring(v, "emit", -1);
        sq_newclosure(v, emitNative, 0);
        sq_newslot(v, -3, SQFalse);
        sq_pop(v, 1);
        setupError = run(kStateTestSetup);
    }

    std::vector<uint8_t> save(const char* order = nullptr)
    {
        using namespace Vaskel::Squirrel;
        InstallScriptVm(v);
        CreateReferenceTable(references, order ? global(order) : SquirrelObject(), SquirrelObject());
        CMemoryStateStream stream;
        saveResult =
            SerializeRootTable(references, &stream, global("info"), global("extra"), SquirrelObject());
        return stream.data();
    }

    // Loads with the recovery function of that global name, or none.
    int load(const std::vector<uint8_t>& bytes, const char* recovery = nullptr)
    {
        using namespace Vaskel::Squirrel;
        InstallScriptVm(v);
        CMemoryStateStream stream(bytes);
        return DeserializeRootTable(references, &stream, global("info"), global("extra"),
                                    recovery ? global(recovery) : SquirrelObject());
    }

    // What the script text emits.
    std::string output(const std::string& source)
    {
        Vaskel::Squirrel::InstallScriptVm(v);
        emittedText().clear();
        std::string error = run(source);
        return error.empty() ? emittedText() : "error: " + error;
    }

    Vaskel::Squirrel::CReferenceTable references;
    std::string setupError;
    int saveResult = -100;
};
