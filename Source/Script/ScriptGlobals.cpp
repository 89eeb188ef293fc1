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
#include "Model/SQModel.h"
#include "Model/SQModelCharacter.h"
#include "Particle/SQParticle.h"
#include "Scene/SQBone.h"
#include "Scene/SQCamera.h"
#include "Scene/SQJoint.h"
#include "Scene/SQLine.h"
#include "Scene/SQNull3D.h"
#include "Scene/SQPhysics.h"
#include "Scene/SQPointLight.h"
#include "Scene/SQRigidBody.h"
#include "Scene/SQScene.h"
#include "Scene/SQSprite3D.h"
#include "Script/CFileStateStream.h"
#include "Script/CSquirrel.h"
#include "Script/SQApp.h"
#include "Script/SQDes.h"
#include "Script/SQFile.h"
#include "Script/SQProcess.h"
#include "Script/ScriptBinding.h"
#include "Script/ScriptCall.h"
#include "Script/ScriptMath.h"
#include "Script/ScriptPreprocessor.h"
#include "Script/ScriptValueClasses.h"
#include "Script/StateFileGlobals.h"
#include "Sound/SQSound.h"
#include "Sound/SQSound3D.h"
#include "Sound/SQSoundDevice.h"
#include "Sprite/SQDisplacementMap.h"
#include "Sprite/SQShadeMask.h"
#include "Sprite/SQSprite.h"
#include "Sprite/SQSpriteMask.h"
#include "Sprite/SQSpriteRenderTarget.h"
#include "Text/CTextTokenizer.h"
#include "Text/LineBreakTables.h"
#include "Text/SQText.h"
#include "Tween/SQAction1D.h"
#include "Vurne/CRandom.h"
#include "Vurne/ICore.h"
#include "Vurne/IFile.h"
#include "Vurne/IFileSystem.h"

namespace Vaskel::Squirrel {

namespace {

Vurne::CRandom& scriptRandom()
{
    static Vurne::CRandom* random = new Vurne::CRandom;
    return *random;
}

// The host of the current machine (it puts itself in the machine's foreign pointer).
CSquirrel* currentHost()
{
    HSQUIRRELVM v = BindingVm();
    return v ? static_cast<CSquirrel*>(sq_getforeignptr(v)) : nullptr;
}

CApp* application()
{
    return CApp::instance;
}

int Import(const char* path)
{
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
    if (app && app->core && app->core->IsFullScreen() && app->systemState && app->systemState->fullScreen) {
        app->systemState->fullScreen = 0;
        app->systemState->apply(*app->core);
    }
    if (Vurne::IFileSystem* fileSystem = coreFileSystem()) fileSystem->SystemCall(text);
    return -1;
}

// A text as the markup functions measure it: its UTF-16 units without line
// feeds, carriage returns and tabs. An undecodable byte ends the text.
std::u16string measuredUnits(const std::string& text)
{
    std::u16string units;
    convertToWide(kCodePageUtf8, text, units);
    std::erase_if(units, [](char16_t unit) { return unit == u'\n' || unit == u'\r' || unit == u'\t'; });
    return units;
}

int measuredLength(const std::string& text)
{
    return static_cast<int>(measuredUnits(text).size());
}

// The reading of a RUBY tag: its first TEXT attribute; null for any other token.
const std::string* findTextAttribute(const STextToken& token)
{
    if (token.name != "RUBY") return nullptr;
    for (const auto& [name, value] : token.attributes) {
        if (name == "TEXT") return &value;
    }
    return nullptr;
}

// Runs visit(reading or null, token) over every token of the markup in order;
// false when the markup does not tokenize.
template <class Visit>
bool visitTokens(const char* markup, int dropEscapeMarks, Visit&& visit)
{
    CTextTokenizer tokenizer;
    if (!tokenizer.tokenize(markup, dropEscapeMarks)) return false;
    for (const std::vector<STextToken>& line : tokenizer.lines) {
        for (const STextToken& token : line) visit(findTextAttribute(token), token);
    }
    return true;
}

// {"text": units of every token's text, "ruby": units of every reading}, or null.
SquirrelObject CountTextLength(const char* markup)
{
    int text = 0;
    int ruby = 0;
    const bool tokenized = visitTokens(markup, 1, [&](const std::string* reading, const STextToken& token) {
        if (reading) ruby += measuredLength(*reading);
        if (!token.text.empty()) text += measuredLength(token.text);
    });
    if (!tokenized) return SquirrelObject();
    SquirrelObject result = CreateTable();
    result.SetValue("text", text);
    result.SetValue("ruby", ruby);
    return result;
}

// The same measure as CountTextLength, as arrays of the UTF-16 units themselves.
SquirrelObject ConvertToUTF16(const char* markup)
{
    SquirrelObject text = CreateArray(0);
    SquirrelObject ruby = CreateArray(0);
    auto appendUnits = [](SquirrelObject& array, const std::string& part) {
        for (char16_t unit : measuredUnits(part)) array.ArrayAppendInt(unit);
    };
    const bool tokenized = visitTokens(markup, 1, [&](const std::string* reading, const STextToken& token) {
        if (reading) appendUnits(ruby, *reading);
        if (!token.text.empty()) appendUnits(text, token.text);
    });
    if (!tokenized) return SquirrelObject();
    SquirrelObject result = CreateTable();
    result.SetValue("text", text);
    result.SetValue("ruby", ruby);
    return result;
}

// One table of TokenizeText: plain text with its measured length, or a tag
// with its name, own value and attributes (a later attribute of the same
// name wins).
SquirrelObject tokenTable(const STextToken& token)
{
    SquirrelObject table = CreateTable();
    if (token.name.empty()) {
        table.SetValue("text", token.text.c_str());
        table.SetValue("len", measuredLength(token.text));
        return table;
    }
    SquirrelObject param = CreateTable();
    for (const auto& [name, value] : token.attributes) param.SetValue(name.c_str(), value.c_str());
    SquirrelObject tag = CreateTable();
    tag.SetValue("name", token.name.c_str());
    tag.SetValue("value", token.text.c_str());
    tag.SetValue("param", param);
    table.SetValue("text", "");
    table.SetValue("len", 0);
    table.SetValue("tag", tag);
    return table;
}

// An array of lines, each an array of token tables; escape marks stay. Null
// when the markup does not tokenize.
SquirrelObject TokenizeText(const char* markup)
{
    CTextTokenizer tokenizer;
    if (!tokenizer.tokenize(markup, 0)) return SquirrelObject();
    SquirrelObject lines = CreateArray(0);
    for (const std::vector<STextToken>& line : tokenizer.lines) {
        SquirrelObject tokens = CreateArray(0);
        for (const STextToken& token : line) tokens.ArrayAppend(tokenTable(token));
        lines.ArrayAppend(tokens);
    }
    return lines;
}

const char* GetSavePathRoot()
{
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
    if (x._type == OT_NULL) return y._type == OT_NULL ? 1 : 0;
    const uint32_t low = static_cast<uint32_t>(y._unVal.raw);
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
    int opened = file->IsOpened() ? 1 : 0;
    file->Release();
    return opened;
}

// The state-file operations work on the host's reference table and on the
// open file of the top task's SQFile of the given name.
SQFile* fileObjectOf(const char* fileObjectName)
{
    CApp* app = application();
    CTask* task = app ? app->topTask() : nullptr;
    return task ? dynamic_cast<SQFile*>(task->findObject(fileObjectName)) : nullptr;
}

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

void ResetNGCode()
{
    initLineBreakTables();
}

// Appends each UTF-16 unit of a string that the table does not hold yet;
// null (or any value that is not a string) adds nothing.
void addLineBreakCharacters(std::vector<int32_t>& table, const SquirrelObject& characters)
{
    HSQOBJECT handle = characters.GetObjectHandle();
    const char* text = sq_objtostring(&handle);
    std::u16string units;
    if (!text || convertToWide(65001, text, units) != 0) return;
    for (char16_t unit : units) {
        if (std::find(table.begin(), table.end(), int32_t(unit)) == table.end()) table.push_back(unit);
    }
}

void AddNGCode_HeadOfLine(SquirrelObject characters)
{
    addLineBreakCharacters(ngCodeHeadOfLine, characters);
}
void AddNGCode_EndOfLine(SquirrelObject characters)
{
    addLineBreakCharacters(ngCodeEndOfLine, characters);
}

void registerSuspend(HSQUIRRELVM v)
{
    SQInteger top = sq_gettop(v);
    sq_pushroottable(v);
    sq_pushstring(v, "Suspend", -1);
    sq_newclosure(v, Suspend, 0);
    sq_setnativeclosurename(v, -1, "Suspend");
    sq_newslot(v, -3, SQFalse);
    sq_settop(v, top);
}

}  // namespace

SQInteger Suspend(HSQUIRRELVM v)
{
    return sq_suspendvm(v);
}

void registerScriptGlobals(HSQUIRRELVM v, SMathRegisters& mathRegisters)
{
    static const SScriptGlobal importGlobals[] = {
        {"Import", Import}, {"PreCompile", PreCompile}, {"IncludeFile", IncludeFile}};
    static const SScriptGlobal otherGlobals[] = {
        {"RandomI", RandomI},
        {"RandomF", RandomF},
        {"GetScreenWidth", GetScreenWidth},
        {"GetScreenHeight", GetScreenHeight},
        {"SystemCall", SystemCall},
        {"CountTextLength", CountTextLength},
        {"TokenizeText", TokenizeText},
        {"ConvertToUTF16", ConvertToUTF16},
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
        {"ResetNGCode", ResetNGCode},
        {"AddNGCode_HeadOfLine", AddNGCode_HeadOfLine},
        {"AddNGCode_EndOfLine", AddNGCode_EndOfLine},
        {"IsFileExist", IsFileExist},
    };
    RegisterGlobals(v, importGlobals);
    registerSuspend(v);
    RegisterGlobals(v, otherGlobals);
    registerValueClasses(v);
    SQApp::registerClass(v);
    SQModel::registerClass(v);
    SQModelCharacter::registerClass(v);
    SQSprite3D::registerClass(v);
    SQSprite::registerClass(v);
    SQSpriteMask::registerClass(v);
    SQSpriteRenderTarget::registerClass(v);
    SQText::registerClass(v);
    SQSound::registerClass(v);
    SQSound3D::registerClass(v);
    SQSoundDevice::registerClass(v);
    SQCamera::registerClass(v);
    SQProcess::registerClass(v);
    SQDisplacementMap::registerClass(v);
    SQShadeMask::registerClass(v);
    SQParticle::registerClass(v);
    SQFile::registerClass(v);
    SQDes::registerClass(v);
    SQScene::registerClass(v);
    SQBone::registerClass(v);
    SQPhysics::registerClass(v);
    SQRigidBody::registerClass(v);
    SQJoint::registerClass(v);
    SQPointLight::registerClass(v);
    SQNull3D::registerClass(v);
    SQAction1D::registerClass(v);
    SQLine::registerClass(v);
    scriptRandom().Seed(static_cast<uint32_t>(std::time(nullptr)));
    registerMathFunctions(v, mathRegisters);
}

}  // namespace Vaskel::Squirrel
