// particlepack: makes a ".particle" definition file from its script-table form.
//
//   particlepack TABLE.nut OUT.particle
//
// TABLE.nut is a script whose value (what it returns) is the table of one
// definition, with the keys scripts see through SQApp.getParticleParameter;
// keys left out are 0, 0.0 or empty. It is read with the engine's own table
// reader and written as a current-version file. "texture_filename_list", when
// given, starts with texture_filename (which it fills when that is empty);
// the names after the first follow the record.
//
// Mistakes that the engine would pass over silently are refused here: an
// unknown key, a value of the wrong type (a string for a number, a number
// for a sub-table), a text too long for its field, and a particle_name other than
// OUT's file name (the engine finds a definition by its file name and caches
// it by particle_name).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "COutputFiles.h"
#include "CParticleFileWriter.h"
#include "Particle/ParticleFields.h"
#include "Particle/ParticleParameterTable.h"
#include "Platform/ToolSignals.h"
#include "Script/ScriptBinding.h"
#include "Script/SquirrelObject.h"
#include "ToolHelp.h"
#include "squirrel.h"

namespace fs = std::filesystem;
using namespace Vaskel;
using Vaskel::Squirrel::SquirrelObject;

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr const char* kUsage =
    "usage: particlepack TABLE.nut OUT.particle\n"
    "Writes the particle definition that the script TABLE.nut returns as a table to OUT.particle.\n";
constexpr const char* kTextureListKey = "texture_filename_list";

std::vector<std::string> problems;

void compileError(HSQUIRRELVM, const SQChar* description, const SQChar* source, SQInteger line,
                  SQInteger column)
{
    problems.push_back(std::string(source) + ":" + std::to_string(line) + ":" + std::to_string(column) +
                       ": " + description);
}

std::string lastError(HSQUIRRELVM v)
{
    sq_getlasterror(v);
    const SQChar* text = nullptr;
    std::string error = SQ_SUCCEEDED(sq_getstring(v, -1, &text)) ? text : "an error that is not a string";
    sq_pop(v, 1);
    return error;
}

// Runs the script and keeps its value.
bool runScript(HSQUIRRELVM v, const fs::path& path, SquirrelObject& value)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problems.push_back("cannot read " + path.string());
        return false;
    }
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    sq_setcompilererrorhandler(v, compileError);
    if (SQ_FAILED(sq_compilebuffer(v, source.c_str(), static_cast<SQInteger>(source.size()),
                                   path.filename().string().c_str(), SQTrue)))
        return false;
    sq_pushroottable(v);
    if (SQ_FAILED(sq_call(v, 1, SQTrue, SQFalse))) {
        problems.push_back(path.filename().string() + ": " + lastError(v));
        return false;
    }
    value.AttachToStackObject(-1);
    sq_pop(v, 2);  // the value and the closure
    return true;
}

std::string keyText(const SquirrelObject& key)
{
    if (key.GetType() == OT_STRING) return sq_objtostring(const_cast<HSQOBJECT*>(&key.GetObjectHandle()));
    return "<a key that is not a string>";
}

// The value types a field takes: the engine reads any other as 0, 0.0 or
// empty, which is never what the author meant.
bool holdsType(const SquirrelObject& value, EParticleFieldType type)
{
    const SQObjectType held = value.GetType();
    switch (type) {
        case EParticleFieldType::Int:
            return held == OT_INTEGER || held == OT_FLOAT || held == OT_BOOL;
        case EParticleFieldType::Float:
            return held == OT_INTEGER || held == OT_FLOAT;
        case EParticleFieldType::Text:
            return held == OT_STRING;
    }
    return false;
}

const char* expectedName(EParticleFieldType type)
{
    switch (type) {
        case EParticleFieldType::Int:
            return "an integer";
        case EParticleFieldType::Float:
            return "a number";
        case EParticleFieldType::Text:
            return "a string";
    }
    return "a value";
}

std::string typeName(const SquirrelObject& value)
{
    switch (value.GetType()) {
        case OT_NULL:
            return "null";
        case OT_INTEGER:
            return "an integer";
        case OT_FLOAT:
            return "a float";
        case OT_BOOL:
            return "a bool";
        case OT_STRING:
            return "a string";
        case OT_TABLE:
            return "a table";
        case OT_ARRAY:
            return "an array";
        default:
            return "a value of another type";
    }
}

// Every key of table against the key tree: unknown keys, values of the wrong
// type and texts too long for their fields are problems.
void checkKeys(const SquirrelObject& table, const SParticleKeyNode& node, const std::string& prefix)
{
    struct SSubTable {
        SquirrelObject table;
        const SParticleKeyNode* node;
        std::string path;
    };
    std::vector<SSubTable> tables;
    SquirrelObject key, value;
    table.BeginIteration();
    while (table.Next(key, value)) {
        const std::string name = keyText(key);
        const std::string path = prefix.empty() ? name : prefix + "." + name;
        if (prefix.empty() && name == kTextureListKey) continue;
        const SParticleKeyNode* child = nullptr;
        for (const SParticleKeyNode& candidate : node.children)
            if (candidate.key == name) child = &candidate;
        if (!child) {
            problems.push_back("unknown key " + path);
            continue;
        }
        if (child->field < 0) {
            if (value.GetType() == OT_TABLE)
                tables.push_back({value, child, path});
            else
                problems.push_back(path + " must be a table, not " + typeName(value));
            continue;
        }
        const SParticleField& field = particleFields()[child->field];
        if (!holdsType(value, field.type)) {
            problems.push_back(path + " must be " + expectedName(field.type) + ", not " + typeName(value));
            continue;
        }
        if (field.type == EParticleFieldType::Text &&
            std::string(sq_objtostring(const_cast<HSQOBJECT*>(&value.GetObjectHandle()))).size() >=
                field.size)
            problems.push_back(path + " is too long: the field holds " + std::to_string(field.size - 1) +
                               " bytes");
    }
    sq_pop(Squirrel::BindingVm(), 2);
    for (const SSubTable& sub : tables) checkKeys(sub.table, *sub.node, sub.path);
}

// The texture names in file order: texture_filename first.
bool textureNames(SParticleDefinition& definition)
{
    SParticleParameter& record = definition.parameter;
    std::vector<std::string>& names = definition.textureNames;
    const std::string first = particleText(record.texture_filename, sizeof(record.texture_filename));
    if (names.empty()) names.push_back(first);
    if (first.empty()) {
        setParticleTextAt(record, *findParticleField("texture_filename"), names.front());
    } else if (names.front() != first) {
        problems.push_back(std::string(kTextureListKey) + " must start with texture_filename");
        return false;
    }
    return true;
}

bool writeFile(const SParticleDefinition& definition, const fs::path& out)
{
    CParticleFileWriter writer;
    writer.setRecord(&definition.parameter, sizeof(definition.parameter));
    for (std::size_t i = 1; i < definition.textureNames.size(); ++i) {
        if (!writer.addTextureName(definition.textureNames[i])) {
            problems.push_back("texture name " + std::to_string(i) + " must have 1 to 256 bytes");
            return false;
        }
    }
    COutputFiles output("particlepack");
    return output.add(out, writer.bytes()) && output.commit();
}

bool pack(HSQUIRRELVM v, const fs::path& tableFile, const fs::path& out)
{
    SquirrelObject value;
    if (!runScript(v, tableFile, value)) return false;
    SParticleDefinition definition;
    if (readParticleParameterTable(value, definition) < 0) {
        problems.push_back(tableFile.filename().string() + ": the script's value is not a table");
        return false;
    }
    checkKeys(value, particleKeyTree(), "");
    const std::string name =
        particleText(definition.parameter.particle_name, sizeof(definition.parameter.particle_name));
    if (name != out.stem().string())
        problems.push_back("particle_name \"" + name + "\" differs from the file name \"" +
                           out.stem().string() + "\"");
    if (!problems.empty() || !textureNames(definition)) return false;

    SParticleParameter& record = definition.parameter;
    record.version = SParticleParameter::kCurrentVersion;
    record.texture_count = static_cast<int32_t>(definition.textureNames.size());
    return writeFile(definition, out);
}

}  // namespace

int main(int argc, char** argv)
{
    Platform::InstallToolSignals();
    if (ToolHelp::isHelpRequest(argc, argv)) return ToolHelp::printHelp(kUsage);
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    HSQUIRRELVM v = sq_open(1024);
    Squirrel::InstallScriptVm(v);
    const bool packed = pack(v, argv[1], argv[2]);
    Squirrel::RemoveScriptVm();
    sq_close(v);
    for (const std::string& problem : problems) std::fprintf(stderr, "particlepack: %s\n", problem.c_str());
    return packed ? 0 : kExitFailure;
}
