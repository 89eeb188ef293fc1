// A game saved by the real host in one process and loaded in the next: the
// root table with the host's own slots and registered classes, instances of
// an engine class and of a script class derived from it, and a suspended
// thread. The test runs this test binary twice as child processes, each
// running the game headless with a start script that saves or loads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CChildProcess.h"
#include "CHeadlessApp.h"
#include "Script/CSquirrel.h"
#include "Script/ScriptBinding.h"
#include "Script/SquirrelObject.h"
#include "TestPaths.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRunVariable = "VASKEL_HOST_STATE_RUN";  // "save" or "load"
constexpr const char* kFolderVariable = "VASKEL_HOST_STATE_DIR";

// What both runs define, as a game's scripts would: the classes, and the
// instance callbacks (an instance is made again from its class name; its
// engine object's state is the extra data).
constexpr const char* kPrelude = R"(
class Pos extends Vector3D {
    label = "start";
    function sum() { return x + y + z; }
}
classNames <- ["Vector3D", "Pos"];
function infoWrite(inst) {
    foreach (name in classNames)
        if (inst.getclass() == ::getroottable()[name]) file.writeString(name, 1);
}
function infoRead() { return ::getroottable()[file.readString(0)](); }
function extraWrite(inst) { file.writeFloat(inst.x); file.writeFloat(inst.y); file.writeFloat(inst.z); }
function extraRead(inst) { inst.x = file.readFloat(); inst.y = file.readFloat(); inst.z = file.readFloat(); }
function count(start) {
    local n = start;
    local seen = [];
    while (true) {
        seen.append(n);
        ::suspend(n + ":" + seen.len());
        n += 1;
    }
}
file <- SQFile("save");
)";

constexpr const char* kSaveRun = R"(
v <- Vector3D();
v.x = 1.5; v.y = 2.5; v.z = 3.5;
p <- Pos();
p.x = 4.0; p.y = 5.0; p.z = 0.5;
p.label = "moved";
worker <- ::newthread(count);
steps <- worker.call(10) + " " + worker.wakeup();
file.open("game.sav", 1, 0);
CreateReferenceTable(null, [file]);
local result = SerializeRootTable("save", infoWrite, extraWrite, null);
file.open("missing", 0, 0);  // closes the save, which then replaces any older one
report <- result + " " + steps;
while (true) Suspend();
)";

constexpr const char* kLoadRun = R"(
file.open("game.sav", 0, 0);
local result = DeserializeRootTable("save", infoRead, extraRead, null);
report <- result + " | " + v.x + "," + v.y + "," + v.z + " | " + p.sum() + "," + p.label + "," +
          (p instanceof Pos) + "," + (p instanceof Vector3D) + " | " + steps + " | " + worker.wakeup() +
          " " + worker.wakeup() + " | " + typeof SQFile + "," + typeof CreateReferenceTable;
while (true) Suspend();
)";

std::string& lastReport()
{
    static std::string report;
    return report;
}

int recordReport()
{
    Vaskel::Squirrel::SquirrelObject report = Vaskel::Squirrel::GetRootTable().GetValue("report");
    HSQUIRRELVM v = Vaskel::Squirrel::BindingVm();
    sq_pushobject(v, report.GetObjectHandle());
    const SQChar* text = nullptr;
    if (SQ_SUCCEEDED(sq_getstring(v, -1, &text))) lastReport() = text;
    sq_pop(v, 1);
    return 0;
}

// Runs the game headless in the folder for a few frames with the start
// script, and returns the script's report (or the first message box).
std::string runGame(const fs::path& folder, const std::string& script)
{
    CHeadlessApp headless(CHeadlessApp::SExistingFolder{folder});
    headless.writeStartScript(kPrelude + script);
    EXPECT_EQ(headless.create(64, 48, "HostStateFileTest"), 0);
    EXPECT_EQ(headless.run(4, 0, recordReport), 0);
    if (!headless.boxes().empty()) return "message box: " + headless.boxes().front();
    return lastReport();
}

// Runs this test binary as a child doing one run; what it printed.
std::string runRun(const std::string& run, const fs::path& folder)
{
    std::vector<std::string> environment = CChildProcess::currentEnvironment();
    CChildProcess::setEntry(environment, kRunVariable, run);
    CChildProcess::setEntry(environment, kFolderVariable, folder.string());
    const SChildRun child = runChild(
        {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=HostStateFileRun.*"}, environment);
    EXPECT_EQ(child.status, 0) << run << " run failed:\n" << child.output;
    return child.output;
}

// The report line a child printed.
std::string reportOf(const std::string& output)
{
    const std::string marker = "REPORT[";
    const size_t start = output.find(marker);
    if (start == std::string::npos) return "<no report>";
    const size_t end = output.find("]END", start);
    return output.substr(start + marker.size(), end - start - marker.size());
}

}  // namespace

// One run of the game, only as a child of the test below.
TEST(HostStateFileRun, SaveOrLoad)
{
    const char* run = std::getenv(kRunVariable);
    const char* folder = std::getenv(kFolderVariable);
    if (!run || !folder) GTEST_SKIP() << "runs only as a child of HostStateFile";
    const std::string report = runGame(folder, std::string(run) == "save" ? kSaveRun : kLoadRun);
    std::printf("REPORT[%s]END\n", report.c_str());
}

TEST(HostStateFile, AGameSavedInOneProcessContinuesInTheNext)
{
    const fs::path folder = TestPaths::makeTempDir("host-state");
    EXPECT_EQ(reportOf(runRun("save", folder)), "0 10:1 11:2");
    EXPECT_EQ(reportOf(runRun("load", folder)),
              "0 | 1.5,2.5,3.5 | 9.5,moved,true,true | 10:1 11:2 | 12:3 13:4 | class,function");
}
