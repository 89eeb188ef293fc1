/*
 * Supplies the functions scripts call on their host. Each looks up the current machine's CSquirrel
 * or the CApp instance when it is called, so registration captures no pointers, and a missing
 * host, application or file system gives a fallback result. The register functions put these into
 * a root table in separate runs. registerScriptGlobals ties them together: it runs the installed
 * registrar or else the host's own runs, reseeds the shared random generator and adds the math
 * functions last. A registrar has to be installed before the machine it is meant for is filled.
 */
#include "Script/ScriptGlobals.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "App/AppGlobals.h"
#include "App/CApp.h"
#include "App/CAppSystemState.h"
#include "App/CTask.h"
#include "App/TextConversion.h"
#include "Script/CFileStateStream.h"
#include "Script/CSquirrel.h"
#include "Script/SQFile.h"
#include "Script/ScriptBinding.h"
#include "Script/ScriptCall.h"
#include "Script/ScriptMath.h"
#include "Script/ScriptPreprocessor.h"
#include "Script/ScriptValueClasses.h"
#include "Script/StateFileGlobals.h"
#include "Vurne/CRandom.h"
#include "Vurne/ICore.h"
#include "Vurne/IFile.h"
#include "Vurne/IFileSystem.h"

namespace Vaskel::Squirrel {

namespace {

// One generator serves every machine. It is created at first use and never deleted, so it stays
// usable while other statics are being destroyed.
Vurne::CRandom& scriptRandom()
{
    static Vurne::CRandom* random = new Vurne::CRandom;
    return *random;
}

// A function-local static, so it is ready even when another static's initializer installs the
// registrar.
ScriptNamesRegistrar& engineNamesRegistrar()
{
    static ScriptNamesRegistrar registrar = nullptr;
    return registrar;
}

// The host of the current machine (it puts itself in the machine's foreign pointer).
CSquirrel* currentHost()
{
    // The foreign pointer is cast without a type check, so whatever stores it must store a
    // CSquirrel pointer.
    HSQUIRRELVM v = BindingVm();
    return v ? static_cast<CSquirrel*>(sq_getforeignptr(v)) : nullptr;
}

CApp* application()
{
    return CApp::instance;
}

int Import(const char* path)
{
    // Gives doFile's result, or -1 without a host. IncludeFile differs only in the second
    // argument, 1 instead of 0.
    CSquirrel* host = currentHost();
    return host ? host->doFile(path, 0) : -1;
}

int IncludeFile(const char* path)
{
    CSquirrel* host = currentHost();
    return host ? host->doFile(path, 1) : -1;
}

SquirrelObject PreCompile(const char* text)
{
    // Works on a copy with rewrite flag 0, so function names stay as they are. When the text
    // cannot be converted, preprocessSource leaves it alone and the script gets its own text back.
    std::string source = text;
    preprocessSource(source, 0);
    SquirrelObject result;
    result.AssignString(source.c_str());
    return result;
}

int RandomI(int a, int b)
{
    return scriptRandom().GetInt(a, b);
}
float RandomF(float a, float b)
{
    return scriptRandom().GetFloat(a, b);
}
int GetScreenWidth()
{
    return application() ? application()->screenWidth : 0;
}
int GetScreenHeight()
{
    return application() ? application()->screenHeight : 0;
}

// SystemCall and IsFileExist go through the core's file system, while copy, delete and move use
// the one held by the application. Either can be null.
Vurne::IFileSystem* coreFileSystem()
{
    CApp* app = application();
    return app && app->core ? app->core->GetFileSystem() : nullptr;
}

Vurne::IFileSystem* appFileSystem()
{
    CApp* app = application();
    return app ? app->fileSystem : nullptr;
}

// The file system's system call opens a URL or a file under the working
// folder with its viewer; it never runs the text through a shell.
int SystemCall(const char* text)
{
    CApp* app = application();
    // Full screen is left before anything is opened, and only when both the core and the stored
    // state say it is on. Clearing the flag alone changes nothing on screen; apply carries it to
    // the core.
    if (app && app->core && app->core->IsFullScreen() && app->systemState && app->systemState->fullScreen) {
        app->systemState->fullScreen = 0;
        app->systemState->apply(*app->core);
    }
    if (Vurne::IFileSystem* fileSystem = coreFileSystem()) fileSystem->SystemCall(text);
    // The result is -1 whether or not something was opened, so a script learns nothing from it.
    return -1;
}

const char* GetSavePathRoot()
{
    // The script gets the text of the global itself, so the pointer holds only until the root is
    // next changed.
    return appGlobals().savePathRoot.c_str();
}
void SetSavePathRoot(const char* path)
{
    setSavePathRoot(path);
}
const char* GetTempPathRoot()
{
    return appGlobals().tempPathRoot.c_str();
}

int FileCopy(const char* source, const char* destination, int flag)
{
    // Copy receives the address of the local flag, so anything it writes there is lost to the
    // script. The result is 1 or 0 here, with 0 also for a missing file system; FileDelete and
    // FileMove give -1 in that case.
    Vurne::IFileSystem* fileSystem = appFileSystem();
    return fileSystem && fileSystem->Copy(source, destination, &flag) ? 1 : 0;
}

int FileDelete(const char* path)
{
    Vurne::IFileSystem* fileSystem = appFileSystem();
    return fileSystem ? fileSystem->Delete(path) : -1;
}

int FileMove(const char* source, const char* destination)
{
    Vurne::IFileSystem* fileSystem = appFileSystem();
    return fileSystem ? fileSystem->Move(source, destination) : -1;
}

// Decided by a's type: a float compares b's raw 32 bits as a float; other
// values compare b's raw value (the number, or the object's identity).
int CompareSqObject(SquirrelObject a, SquirrelObject b)
{
    const HSQOBJECT& x = a.GetObjectHandle();
    const HSQOBJECT& y = b.GetObjectHandle();
    // The result is 1 for equal and 0 for different; null equals only null.
    if (x._type == OT_NULL) return y._type == OT_NULL ? 1 : 0;
    const uint32_t low = static_cast<uint32_t>(y._unVal.raw);
    // The bits are reinterpreted, not converted: float 1.0 against integer 1 reads the bits
    // 0x00000001 as a tiny float and gives 0. Integer 1 against true gives 1, since only the raw
    // values are compared below.
    if (x._type == OT_FLOAT) {
        float other;
        std::memcpy(&other, &low, sizeof other);
        return other == x._unVal.fFloat ? 1 : 0;
    }
    if (x._type == OT_INTEGER || x._type == OT_BOOL)
        return static_cast<uint32_t>(x._unVal.raw) == low ? 1 : 0;
    return x._unVal.raw == y._unVal.raw ? 1 : 0;
}

int IsFileExist(const char* path)
{
    Vurne::IFileSystem* fileSystem = coreFileSystem();
    if (!fileSystem) return 0;
    Vurne::IFile* file = fileSystem->Open(path, 0, 0, 0);
    if (!file) return 0;
    // A file object may come back without being open, so IsOpened decides, not the pointer. The
    // answer is taken before Release, after which the object must not be used.
    int opened = file->IsOpened() ? 1 : 0;
    file->Release();
    return opened;
}

// The state-file operations work on the host's reference table and on the
// open file of the top task's SQFile of the given name.
SQFile* fileObjectOf(const char* fileObjectName)
{
    // Only the top task is searched. An object of that name that is not an SQFile gives null, just
    // like a missing one.
    CApp* app = application();
    CTask* task = app ? app->topTask() : nullptr;
    return task ? dynamic_cast<SQFile*>(task->findObject(fileObjectName)) : nullptr;
}

// Null when there is no SQFile or it has no open file. The callers pass that null on to the state
// functions and return their result.
std::unique_ptr<CFileStateStream> streamOf(SQFile* fileObject)
{
    CFile* file = fileObject ? fileObject->getOpenFile() : nullptr;
    return file ? std::make_unique<CFileStateStream>(*file) : nullptr;
}

void CreateReferenceTableGlobal(SquirrelObject orderFunction, SquirrelObject exclusions)
{
    if (CSquirrel* host = currentHost())
        CreateReferenceTable(host->referenceTable, orderFunction, exclusions);
}

void ClearReferenceTableGlobal()
{
    if (CSquirrel* host = currentHost()) ClearReferenceTable(host->referenceTable);
}

int SerializeRootTableGlobal(const char* fileObjectName, SquirrelObject info, SquirrelObject extra,
                             SquirrelObject recovery)
{
    // Without a host the save ends with -1 before the file object is looked up; loading gives -2
    // in the same case.
    CSquirrel* host = currentHost();
    if (!host) return -1;
    SQFile* fileObject = fileObjectOf(fileObjectName);
    std::unique_ptr<CFileStateStream> stream = streamOf(fileObject);
    const int result = SerializeRootTable(host->referenceTable, stream.get(), info, extra, recovery);
    // A failed save must not replace the previous save file.
    if (result < 0 && fileObject) fileObject->markWriteFailed();
    return result;
}

int DeserializeRootTableGlobal(const char* fileObjectName, SquirrelObject info, SquirrelObject extra,
                               SquirrelObject recovery)
{
    CSquirrel* host = currentHost();
    if (!host) return -2;
    std::unique_ptr<CFileStateStream> stream = streamOf(fileObjectOf(fileObjectName));
    return DeserializeRootTable(host->referenceTable, stream.get(), info, extra, recovery);
}

// Made by hand as a raw closure, because the machine suspends only when the closure itself returns
// the answer of sq_suspendvm.
void registerSuspend(HSQUIRRELVM v)
{
    SQInteger top = sq_gettop(v);
    sq_pushroottable(v);
    sq_pushstring(v, "Suspend", -1);
    sq_newclosure(v, Suspend, 0);
    sq_setnativeclosurename(v, -1, "Suspend");
    // Root table, name and closure lie on the stack in this order, so the table is at -3.
    sq_newslot(v, -3, SQFalse);
    sq_settop(v, top);
}

}  // namespace

SQInteger Suspend(HSQUIRRELVM v)
{
    return sq_suspendvm(v);
}

void registerHostGlobals(HSQUIRRELVM v)
{
    static const SScriptGlobal importGlobals[] = {
        {"Import", Import}, {"PreCompile", PreCompile}, {"IncludeFile", IncludeFile}};
    static const SScriptGlobal machineGlobals[] = {
        {"RandomI", RandomI},
        {"RandomF", RandomF},
        {"GetScreenWidth", GetScreenWidth},
        {"GetScreenHeight", GetScreenHeight},
        {"SystemCall", SystemCall},
    };
    RegisterGlobals(v, importGlobals);
    registerSuspend(v);
    RegisterGlobals(v, machineGlobals);
}

// The wrappers whose C++ names end in Global are registered without that ending; it only keeps
// them apart from the functions they call.
void registerFileGlobals(HSQUIRRELVM v)
{
    static const SScriptGlobal fileGlobals[] = {
        {"GetSavePathRoot", GetSavePathRoot},
        {"SetSavePathRoot", SetSavePathRoot},
        {"GetTempPathRoot", GetTempPathRoot},
        {"FileCopy", FileCopy},
        {"FileDelete", FileDelete},
        {"FileMove", FileMove},
        {"CompareSqObject", CompareSqObject},
        {"CreateReferenceTable", CreateReferenceTableGlobal},
        {"ClearReferenceTable", ClearReferenceTableGlobal},
        {"SerializeRootTable", SerializeRootTableGlobal},
        {"DeserializeRootTable", DeserializeRootTableGlobal},
    };
    RegisterGlobals(v, fileGlobals);
}

void registerFileQueryGlobals(HSQUIRRELVM v)
{
    static const SScriptGlobal queryGlobals[] = {{"IsFileExist", IsFileExist}};
    RegisterGlobals(v, queryGlobals);
}

// Affects only machines filled afterwards. Null brings back the host's own names.
void setEngineNamesRegistrar(ScriptNamesRegistrar registrar)
{
    engineNamesRegistrar() = registrar;
}

void registerScriptGlobals(HSQUIRRELVM v, SMathRegisters& mathRegisters)
{
    // A registrar replaces all four calls below, so it has to make them itself for the names it
    // wants to keep.
    if (ScriptNamesRegistrar registrar = engineNamesRegistrar()) {
        registrar(v);
    } else {
        registerHostGlobals(v);
        registerFileGlobals(v);
        registerFileQueryGlobals(v);
        registerValueClasses(v);
    }
    // The seed counts whole seconds, so two machines filled within the same second start the same
    // sequence. Seeding also restarts the generator for machines that already exist.
    scriptRandom().Seed(static_cast<uint32_t>(std::time(nullptr)));
    registerMathFunctions(v, mathRegisters);
}

}  // namespace Vaskel::Squirrel
