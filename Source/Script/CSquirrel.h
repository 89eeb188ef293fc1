#pragma once
// CSquirrel: the script host. It owns the script machine (built with the
// standard libraries, the math registers and every engine global and class),
// loads scripts (source text through the preprocessor, or "SCRP" packages),
// runs the start script one step per frame (loaded on the first step,
// resumed after each Suspend afterwards) and rebuilds the machine at a soft
// reset. Every error is collected in the console buffer (ScriptConsole.h).
// The machine's root table stays at stack position 1 while the machine lives.
#include <string>

#include "App/CObject.h"
#include "Script/CReferenceTable.h"
#include "Script/ScriptMath.h"
#include "squirrel.h"

namespace Vaskel {

namespace Squirrel {
class SquirrelObject;
}

class CSquirrel : public CObject {
public:
    // Run states of the start script.
    static constexpr int kNotLoaded = -1;  // also after an error
    static constexpr int kFinished = 0;
    static constexpr int kRunning = 1;
    static constexpr int kSuspended = 2;

    using VmCreatedHook = int (*)();

    CSquirrel();
    ~CSquirrel() override;

    void initializeVM();
    void closeVM();
    // Ends every task's objects, then builds a new machine.
    void restart();
    // One script step of the main task; stores and returns the new run state.
    virtual int runFrame();

    // Loads one script and leaves its closure on the stack top: 0, or -1 when
    // the file cannot be loaded or the package is malformed, with the reason
    // in *failure when given. Throws SquirrelError with the console text when
    // source text fails to compile.
    int loadScript(const std::string& path, int rewriteFlag, std::string* failure = nullptr);
    // Loads and runs one script with the root table as `this`: -1 when
    // loading failed, else 0 (also when the script raised an error). A script
    // that cannot be loaded is named on standard error, once per name.
    int doFile(const std::string& path, int rewriteFlag);

    HSQUIRRELVM vm = nullptr;
    int runState = kNotLoaded;
    std::string startScriptPath;
    VmCreatedHook vmCreatedHook = nullptr;
    Squirrel::SMathRegisters mathRegisters;
    Squirrel::CReferenceTable referenceTable;  // of the script-state file
};

// Binds *value as the read-write script global `name`.
void bindFloatVariable(const std::string& name, float* value);
// Calls closure without arguments, with thisObject as `this` (the root table
// when it is null). 0, or -1 when a call is already being assembled or the
// call fails (the error is then in the console buffer).
int callScriptFunction(const Squirrel::SquirrelObject& thisObject, const Squirrel::SquirrelObject& closure);

}  // namespace Vaskel
