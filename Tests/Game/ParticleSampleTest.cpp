// The sample's particle definitions end to end: their table sources are made
// into ".particle" files by particlepack, packed, and read back by a script
// of the headless executable through SQApp.getParticleParameter, which must
// give every value the sources set.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../Script/ScriptBindingTestVm.h"
#include "GameRuns.h"
#include "TestFiles.h"
#include "TestPaths.h"

namespace fs = std::filesystem;
using Vaskel::Squirrel::SquirrelObject;

namespace {

using TestFiles::readText;

// Gives the text as a quoted script literal. Only quotes and backslashes are escaped, so a"b
// becomes "a\"b"; the text must hold no line breaks, which a plain Squirrel literal cannot span.
std::string scriptString(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The value must be a string, since sq_objtostring gives null for other types. That is why table
// keys and array elements in the sources have to be strings. The result is a copy, so it does not
// depend on the script object staying alive.
std::string stringOf(const SquirrelObject& value)
{
    return sq_objtostring(const_cast<HSQOBJECT*>(&value.GetObjectHandle()));
}

// One script check per value of a source table, against the same key path
// of the table that getParticleParameter gives.
void addChecks(const SquirrelObject& table, const std::string& path, std::string& checks)
{
    // Nested tables wait here until this table's iteration has ended, because the iteration keeps
    // its state on the VM stack and recursing inside the loop would stack a second one on top.
    std::vector<std::pair<std::string, SquirrelObject>> tables;
    SquirrelObject key, value;
    table.BeginIteration();
    while (table.Next(key, value)) {
        const std::string at = path + "." + stringOf(key);
        // Large enough for any finite float: the longest takes a sign, 39 digits, a point and 6
        // decimals, 47 characters.
        char number[64];
        switch (value.GetType()) {
            case OT_TABLE:
                tables.emplace_back(at, value);
                break;
            case OT_INTEGER:
                checks += "expect(" + at + ", " + std::to_string(value.ToInteger()) + ")\n";
                break;
            case OT_BOOL:
                // Squirrel does not treat true as equal to 1, so a bool in the source is expected
                // to come back as the number 1 or 0.
                checks +=
                    "expect(" + at + ", " + (value.GetObjectHandle()._unVal.nInteger ? "1" : "0") + ")\n";
                break;
            case OT_FLOAT:
                // Rounding to six decimals is off by at most 0.0000005, far inside the 0.0001 that
                // near() allows.
                std::snprintf(number, sizeof(number), "%.6f", value.ToFloat());
                checks += "near(" + at + ", " + number + ")\n";
                break;
            case OT_STRING:
                checks += "expect(" + at + ", " + scriptString(stringOf(value)) + ")\n";
                break;
            // Squirrel compares arrays by identity, so both sides are flattened to text first: a
            // source list of "a" and "b" is checked as join(...) against "a,b".
            case OT_ARRAY: {
                std::string joined;
                for (int i = 0; i < value.Len(); ++i) joined += (i ? "," : "") + stringOf(value.GetValue(i));
                checks += "expect(join(" + at + "), " + scriptString(joined) + ")\n";
                break;
            }
            default:
                ADD_FAILURE() << "unexpected value type at " << at;
        }
    }
    // Takes the iteration's two values off the stack before any nested table starts its own.
    sq_pop(Vaskel::Squirrel::BindingVm(), 2);
    for (const auto& [at, sub] : tables) addChecks(sub, at, checks);
}

// A failed check throws, which ends the script before it writes its marker file. near() also
// insists on the float type, so an integer of equal value fails.
const char* const kPrelude = R"(
function expect(actual, wanted) {
    if (actual != wanted) throw "got " + actual + ", wanted " + wanted
}
function near(actual, wanted) {
    if (typeof actual != "float" || fabs(actual - wanted) > 0.0001) throw "got " + actual + ", wanted " + wanted
}
function fabs(x) { return x < 0 ? -x : x }
function join(list) { local text = ""; foreach (i, s in list) text += (i ? "," : "") + s; return text }
local app = SQApp("app")
)";

TEST(ParticleSample, ScriptsReadTheSampleDefinitionsWithTheValuesOfTheirSources)
{
    const fs::path folder = TestPaths::makeTempDir("particle-sample");
    const fs::path bin = TestPaths::binaryDir();
    fs::create_directories(folder / "src" / "system");
    fs::create_directories(folder / "src" / "script" / "media" / "script");
    fs::create_directories(folder / "src" / "script" / "media" / "particle");
    fs::create_directories(folder / "save");
    std::ofstream(folder / "src" / "system" / "Setting.ini")
        << "[Init]\nSCREEN_WIDTH=64\nSCREEN_HEIGHT=48\nWINDOW_NAME=\"Particles\"\nCODE_PAGE=\"UTF8\"\n[App]"
           "\nSAVE_PATH="
           "\"save\"\n";

    // The checks quote the sources' texts (glyph names among them) in UTF-8,
    // as the sample's own settings read scripts.
    std::string script = kPrelude;
    int sources = 0;
    ScriptBindingTestVm vm;
    for (const auto& entry : fs::directory_iterator(TestPaths::sourceDir() / "Sample" / "particle")) {
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        ++sources;
        const fs::path out = folder / "src" / "script" / "media" / "particle" / (name + ".particle");
        ASSERT_EQ(runChild({(bin / "Tools" / "particlepack").string(), entry.path().string(), out.string()},
                           CChildProcess::currentEnvironment())
                      .status,
                  0);
        // The source runs as a function body, so the table it returns becomes the global. The line
        // break before the closing brace keeps a trailing line comment from swallowing it.
        ASSERT_EQ(vm.run("sourceTable <- (function() {\n" + readText(entry.path()) + "\n})()"), "");
        // Each source gets its own block, so that the local p can be declared again for the next
        // one.
        script += "{\nlocal p = app.getParticleParameter(" + scriptString(name) + ")\n";
        addChecks(vm.global("sourceTable"), "p", script);
        script += "}\n";
    }
    // Guards against a pass in which a source was left out and so never checked.
    ASSERT_EQ(sources, 4);  // sparkle, burst, sparks, snow
    // The marker is written after all the checks, so its presence proves that none of them threw.
    // The endless loop then keeps the script alive until the run's frames are over.
    script +=
        "local done = SQFile(\"done\")\ndone.open(GetSavePathRoot() + \"particles-checked\", 1, 0)\n"
        "done.writeString(\"ok\", 1)\ndone = null\nwhile (true) Suspend()\n";
    // The temporary stream closes at the end of the statement, so the script is fully on disk
    // before it is packed.
    std::ofstream(folder / "src" / "script" / "media" / "script" / "main.nut") << script;

    ASSERT_EQ(GameRuns::pack((folder / "system.npk").string(), (folder / "src" / "system").string()).status,
              0);
    ASSERT_EQ(GameRuns::pack((folder / "script.npk").string(), (folder / "src" / "script").string()).status,
              0);
    const SChildRun game = GameRuns::runGame(folder, 5);
    EXPECT_EQ(game.status, 0);
    const std::string& errors = game.output;
    EXPECT_EQ(errors.find("[error]"), std::string::npos) << errors;
    bool checked = false;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        checked = checked || entry.path().filename() == "particles-checked";
    EXPECT_TRUE(checked) << "the script did not reach its end\n" << errors << "\n" << script;
    if (!HasFailure()) fs::remove_all(folder);
}

}  // namespace
