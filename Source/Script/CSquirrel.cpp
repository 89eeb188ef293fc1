/*
 * Builds the Squirrel machine, loads scripts into it and advances the start script from one
 * runFrame call to the next. The console buffer carries the error state between these steps:
 * loadScript empties it, and stateOf takes text found in it afterwards as kNotLoaded. A start
 * script that ended in such an error is therefore loaded afresh by the next runFrame. Compile
 * errors leave loadScript as SquirrelError, which runFrame catches and doFile lets through to its
 * caller.
 */
#include "Script/CSquirrel.h"

#include <cstring>

#include "App/CApp.h"
#include "App/CFile.h"
#include "Script/ScriptBinding.h"
#include "Script/ScriptConsole.h"
#include "Script/ScriptGlobals.h"
#include "Script/ScriptPackage.h"
#include "Script/ScriptPreprocessor.h"
#include "Script/ScriptVariables.h"
#include "Script/SquirrelError.h"
#include "Script/SquirrelObject.h"
#include "Vurne/MediaReport.h"
#include "sqstdblob.h"
#include "sqstdmath.h"
#include "sqstdstring.h"
#include "sqstdsystem.h"

namespace Vaskel {

namespace {

constexpr SQInteger kInitialStackSize = 8192;
constexpr const char* kScriptFolder = "media/script/";
// Entry i names mathRegisters.values[i], so the order here must match the layout of
// SMathRegisters: "SQMATH_RET_1" is entry 14 and is bound to values[14]. The list must also hold
// Count names, since a missing one would be a null pointer.
constexpr const char* kMathRegisterNames[Squirrel::SMathRegisters::Count] = {
    "SQMATH_V3_1_X", "SQMATH_V3_1_Y", "SQMATH_V3_1_Z", "SQMATH_V3_2_X", "SQMATH_V3_2_Y", "SQMATH_V3_2_Z",
    "SQMATH_Q_1_X",  "SQMATH_Q_1_Y",  "SQMATH_Q_1_Z",  "SQMATH_Q_1_W",  "SQMATH_Q_2_X",  "SQMATH_Q_2_Y",
    "SQMATH_Q_2_Z",  "SQMATH_Q_2_W",  "SQMATH_RET_1",  "SQMATH_RET_2",  "SQMATH_RET_3",  "SQMATH_RET_4",
    "SQMATH_RET_5",  "SQMATH_RET_6",  "SQMATH_RET_7",  "SQMATH_RET_8",  "SQMATH_RET_9",  "SQMATH_RET_10",
    "SQMATH_RET_11", "SQMATH_RET_12", "SQMATH_RET_13", "SQMATH_RET_14", "SQMATH_RET_15", "SQMATH_RET_16",
};

SQInteger doNothing(HSQUIRRELVM)
{
    return 0;
}
void printNothing(HSQUIRRELVM, const SQChar*, ...) {}

// "media" anywhere in the path keeps it unchanged; otherwise the script folder is put in front, so
// "ui/menu.nut" becomes "media/script/ui/menu.nut".
std::string scriptPath(const std::string& path)
{
    return path.find("media") != std::string::npos ? path : kScriptFolder + path;
}

void addRootClosure(HSQUIRRELVM v, const char* name, SQFUNCTION function)
{
    SQInteger top = sq_gettop(v);
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    sq_newclosure(v, function, 0);
    sq_setnativeclosurename(v, -1, name);
    // At this point the closure is at -1, the name at -2 and the root table at -3; sq_newslot pops
    // the name and the closure.
    sq_newslot(v, -3, SQFalse);
    sq_settop(v, top);
}

void installErrorHandler(HSQUIRRELVM v)
{
    addRootClosure(v, "___MyErrorHandler", scriptErrorHandler);
    SQInteger top = sq_gettop(v);
    sq_pushroottable(v);
    sq_pushstring(v, "___MyErrorHandler", -1);
    // sq_get replaces the name with the closure it finds, and sq_seterrorhandler pops that
    // closure. The saved top is restored whether or not the lookup succeeded.
    if (SQ_SUCCEEDED(sq_get(v, -2))) sq_seterrorhandler(v);
    sq_settop(v, top);
}

int stateOf(HSQUIRRELVM v)
{
    // The error text is tested first because the machine's own state does not tell a script that
    // failed from one that returned: both leave it idle.
    if (!consoleBuffer().empty()) return CSquirrel::kNotLoaded;
    switch (sq_getvmstate(v)) {
        case SQ_VMSTATE_SUSPENDED:
            return CSquirrel::kSuspended;
        case SQ_VMSTATE_RUNNING:
            return CSquirrel::kRunning;
        default:
            return CSquirrel::kFinished;
    }
}

}  // namespace

CSquirrel::CSquirrel()
{
    initializeVM();
}

CSquirrel::~CSquirrel()
{
    closeVM();
}

void CSquirrel::initializeVM()
{
    runState = kNotLoaded;
    vm = sq_open(kInitialStackSize);
    if (!vm) {
        reportScriptError("the script machine could not be created\n");
        consolePrintf("the script machine could not be created");
        return;
    }
    // bindFloatVariable passes no machine, so this one has to be installed before the variables
    // are bound below.
    Squirrel::InstallScriptVm(vm);
    sq_setforeignptr(vm, this);  // the globals find their host through it
    sq_setcompilererrorhandler(vm, compileErrorHandler);
    sq_pushroottable(vm);  // stays at stack position 1
    sqstd_register_bloblib(vm);
    sqstd_register_systemlib(vm);
    sqstd_register_mathlib(vm);
    sqstd_register_stringlib(vm);
    // The script variables are bound to the addresses of these floats, so the values are reset in
    // place and a rebuilt machine binds the same storage again.
    mathRegisters = {};
    for (int i = 0; i < Squirrel::SMathRegisters::Count; ++i) {
        bindFloatVariable(kMathRegisterNames[i], &mathRegisters.values[i]);
    }
    Squirrel::registerScriptGlobals(vm, mathRegisters);
    // Runs once the libraries and globals are registered, but before the print function and the
    // error handler are set; its return value is ignored.
    if (vmCreatedHook) vmCreatedHook();
    sq_pushroottable(vm);
    sq_pushstring(vm, "dummy", -1);
    sq_newclosure(vm, doNothing, 0);
    sq_setdebughook(vm);
    // sq_setdebughook popped only the closure. This drops the second root table, the name and
    // whatever else was left above position 1.
    sq_settop(vm, 1);
    sq_setprintfunc(vm, printNothing);
    installErrorHandler(vm);
    runState = kNotLoaded;
}

// The reference table is cleared first because its entries hold references to objects of this
// machine, which must be released before sq_close. A repeated call finds vm null and only sets
// runState.
void CSquirrel::closeVM()
{
    if (vm) referenceTable.clearReferenceTable();
    runState = kFinished;
    if (!vm) return;
    // Neither needs memory to succeed, so that a machine closes however full
    // memory is: a collection with no room for its work list frees nothing,
    // and the close frees every object.
    sq_collectgarbage(vm);
    Squirrel::RemoveScriptVm();
    sq_close(vm);
    vm = nullptr;
}

// Tasks end while the old machine still exists. startScriptPath and vmCreatedHook are kept, and
// initializeVM leaves kNotLoaded, so the next runFrame starts the script from its beginning.
void CSquirrel::restart()
{
    if (CApp::instance) CApp::instance->terminateTasks();
    closeVM();
    initializeVM();
}

int CSquirrel::loadScript(const std::string& path, int rewriteFlag, std::string* failure)
{
    const auto fail = [failure](const char* reason) {
        if (failure) *failure = reason;
        return -1;
    };
    const std::string fullPath = scriptPath(path);
    // Cleared before the first check, so that text left by an earlier script cannot be taken for
    // an error of this one.
    consoleBuffer().clear();
    clearScriptErrorReport();
    if (!vm) return fail("there is no script machine");
    CFile file(fullPath);
    if (!file.isOpened()) return fail(Vurne::kMediaNotFound);
    uint32_t size = file.load();
    const uint8_t* data = file.getLoadData();
    if (size == 0 || !data) return fail(Vurne::kMediaEmpty);
    if (isScriptPackage(data, size))
        return loadScriptPackage(vm, data, size) < 0 ? fail("a damaged compiled script") : 0;
    // The text ends at the first zero byte or at size, whichever comes first: 100 bytes with a
    // zero at offset 40 give 40 characters. The copy is needed because the file is closed and the
    // preprocessor changes the text.
    std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    file.close();
    preprocessSource(text, rewriteFlag);
    // The result is not tested here; a failed compile is recognised by the text in the console
    // buffer, which was empty before. fullPath is the source name given to the compiler.
    sq_compilebuffer(vm, text.c_str(), static_cast<SQInteger>(text.size()), fullPath.c_str(), SQTrue);
    if (!consoleBuffer().empty()) throw Squirrel::SquirrelError(consoleBuffer());
    return 0;
}

int CSquirrel::doFile(const std::string& path, int rewriteFlag)
{
    // sq_call pops its arguments but leaves the called closure on the stack, so the caller's top
    // is saved here and restored after the run.
    SQInteger top = sq_gettop(vm);
    std::string failure;
    if (loadScript(path, rewriteFlag, &failure) < 0) {
        Vurne::ReportUnreadableMedia("script", scriptPath(path), failure);
        return -1;
    }
    sq_pushroottable(vm);
    // A script too deep to start (an Import of itself without end) fails
    // before the handler runs: its error is named here, where it was imported.
    if (SQ_FAILED(sq_call(vm, 1, SQFalse, SQTrue))) reportUnhandledScriptError(vm);
    if (!consoleBuffer().empty()) scriptErrorHandler(vm);
    sq_settop(vm, top);
    sq_collectgarbage(vm);
    return 0;
}

// Only kNotLoaded and kSuspended run script code; in the other states the call just reads the
// machine's state again. A script that suspends once gives kSuspended, then kFinished on the next
// call, and stays there. On resuming, sq_wakeupvm pops the top stack value as the result of the
// suspended call and pushes the script's return value.
int CSquirrel::runFrame()
{
    if (!vm) return runState = kNotLoaded;
    try {
        if (runState == kNotLoaded) {
            SQInteger top = sq_gettop(vm);
            if (loadScript(startScriptPath, 0) >= 0) {
                sq_pushroottable(vm);
                if (SQ_FAILED(sq_call(vm, 1, SQFalse, SQTrue))) reportUnhandledScriptError(vm);
            } else {
                // Nothing ran and the console stays empty; only the report says why.
                reportScriptError("the start script " + scriptPath(startScriptPath) +
                                  " cannot be loaded: it is in no archive or folder, is empty, or is a "
                                  "damaged compiled script\n");
            }
            // A suspended script keeps its frame on the stack until it is resumed.
            if (sq_getvmstate(vm) != SQ_VMSTATE_SUSPENDED) sq_settop(vm, top);
        } else if (runState == kSuspended) {
            // An error that no handler reported (memory too short to run
            // it) still ends the script as an error, not as its return.
            if (SQ_FAILED(sq_wakeupvm(vm, SQTrue, SQTrue, SQTrue, SQFalse))) reportUnhandledScriptError(vm);
        }
    } catch (const Squirrel::SquirrelError&) {
        // the error text is in the console buffer
    }
    // Also reached after a caught SquirrelError, whose console text turns the state into
    // kNotLoaded.
    runState = stateOf(vm);
    return runState;
}

// The machine works on *value itself, so the float must outlive the scripts that use the name.
void bindFloatVariable(const std::string& name, float* value)
{
    Squirrel::BindVariable(value, name.c_str());
}

// SquirrelError does not leave this function, so callers need only test the result; the closure's
// return value is dropped.
int callScriptFunction(const Squirrel::SquirrelObject& thisObject, const Squirrel::SquirrelObject& closure)
{
    try {
        bool begun = thisObject.IsNull() ? Squirrel::BeginCall(closure)
                                         : Squirrel::BeginCallWithThis(closure, thisObject);
        if (!begun) return -1;
        Squirrel::EndCall();
        return 0;
    } catch (const Squirrel::SquirrelError&) {
        if (HSQUIRRELVM v = Squirrel::BindingVm()) scriptErrorHandler(v);
        return -1;
    }
}

}  // namespace Vaskel
