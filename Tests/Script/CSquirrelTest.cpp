// The script host: start script steps with suspend and resume, the console
// texts of compile and run-time errors, precompiled packages, the
// preprocessor, doFile and restart, and how a failed step is named.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Script/CSquirrel.h"
#include "Script/ScriptBinding.h"
#include "Script/ScriptConsole.h"
#include "Script/ScriptPreprocessor.h"
#include "Script/SquirrelObject.h"
#include "TestPaths.h"

namespace {

using Vaskel::consoleBuffer;
using Vaskel::CSquirrel;

// googletest builds this fixture anew for each TEST_F, so a test starts with its own folder and
// its own host. Nothing is compiled until the test calls runFrame or doFile.
class CSquirrelTest : public testing::Test {
protected:
    CSquirrelTest() : folder(TestPaths::makeTempDir("script-host") / "media" / "script")
    {
        std::filesystem::create_directories(folder);
    }

    std::string write(const std::string& name, const std::string& text)
    {
        // The unnamed stream is destroyed at the end of this statement, which closes the file
        // before its path is handed on. Binary mode keeps the zero bytes of packages as they are.
        std::ofstream(folder / name, std::ios::binary) << text;
        return (folder / name).string();
    }

    // Stores the path and runs nothing; the file is read by a later runFrame that finds the state
    // kNotLoaded.
    void start(const std::string& name, const std::string& text) { host.startScriptPath = write(name, text); }

    // Fetches the root table at each call instead of keeping it, so after a restart the value
    // comes from the new machine.
    Vaskel::Squirrel::SquirrelObject global(const char* name)
    {
        return Vaskel::Squirrel::GetRootTable().GetValue(name);
    }

    std::filesystem::path folder;
    CSquirrel host;
};

TEST_F(CSquirrelTest, StartScriptSuspendsEveryFrame)
{
    // The locals are copied to globals because the test can read globals only. One pass of the
    // loop ends in Suspend, so one runFrame makes one pass and frame 1 stores 1.
    start("main.nut",
          "local count = 0\nlocal kept = \"kept\"\n"
          "while (true) { count++; ::counter <- count; ::seen <- kept; Suspend() }");
    for (int frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(host.runFrame(), CSquirrel::kSuspended);
        EXPECT_EQ(global("counter").ToInteger(), frame) << "locals survive each suspension";
        EXPECT_EQ(global("seen").GetType(), OT_STRING);
    }
    EXPECT_TRUE(consoleBuffer().empty());
}

TEST_F(CSquirrelTest, ReturningStartScriptFinishes)
{
    start("main.nut", "::ran <- 1");
    EXPECT_EQ(host.runFrame(), CSquirrel::kFinished);
    EXPECT_EQ(global("ran").ToInteger(), 1);
    EXPECT_EQ(host.runFrame(), CSquirrel::kFinished) << "nothing runs again";
}

TEST_F(CSquirrelTest, MissingStartScriptFinishesWithoutText)
{
    // Set directly, because start() would create the file.
    host.startScriptPath = (folder / "absent.nut").string();
    EXPECT_EQ(host.runFrame(), CSquirrel::kFinished);
    EXPECT_TRUE(consoleBuffer().empty());
}

TEST_F(CSquirrelTest, RuntimeErrorWritesMessageCallStackAndLocals)
{
    start("main.nut", "function fail(n) { local label = \"bad\"; throw \"broken\" }\nSuspend()\nfail(3)");
    EXPECT_EQ(host.runFrame(), CSquirrel::kSuspended);
    EXPECT_EQ(host.runFrame(), CSquirrel::kNotLoaded);
    const std::string& text = consoleBuffer();
    // rfind with start position 0 can match at the very beginning only, so a result of 0 means
    // "starts with". The other tests use the same idiom.
    EXPECT_EQ(text.rfind("エラーの詳細：broken", 0), 0u) << text;
    EXPECT_NE(text.find("\nfunction名：fail 1行目"), std::string::npos) << text;
    EXPECT_NE(text.find("\nLOCALS"), std::string::npos);
    EXPECT_NE(text.find("\n[label] \"bad\""), std::string::npos) << text;
    EXPECT_NE(text.find("\n[n] 3"), std::string::npos) << text;
}

// The call levels a report shows, each on a line of its own ("  in
// function ..." or "  in native function ...").
size_t levelsShown(const std::string& report)
{
    size_t count = 0;
    // The pattern starts with the line break and has two spaces, so the lines of locals, indented
    // by six, are not counted. Searching on from at + 1 steps past the match just found.
    for (size_t at = report.find("\n  in "); at != std::string::npos; at = report.find("\n  in ", at + 1))
        ++count;
    return count;
}

// Recursion without end runs out of call levels, of stack slots, or of
// native calls nested in each other; each ends the step as every script
// error does, and the report shows the ten innermost and the ten outermost
// levels of its thousands, whatever the length of the script's path.
TEST_F(CSquirrelTest, RunawayRecursionIsReportedAsAScriptError)
{
    struct SCase {
        const char* name;
        const char* script;
        const char* message;
    };
    const SCase cases[] = {
        {"call levels", "function f(n) {\n    return f(n + 1) + 1\n}\nf(0)", "stack overflow"},
        {"stack slots",
         "function f(n) {\n    local a = n, b = n, c = n, d = n, e = n, g = n, h = n, i = n, j = n, k = n, l "
         "= n;"
         " return f(n + 1) + a + b + c + d + e + g + h + i + j + k + l\n}\nf(0)",
         "stack overflow"},
        {"native calls", "function f(n) {\n    return f.call(this, n + 1) + 1\n}\nf(0)",
         "Native stack overflow"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // No restart is needed between cases: a failed step leaves the host in kNotLoaded, so the
        // next runFrame loads the rewritten file.
        start("main.nut", c.script);
        EXPECT_EQ(host.runFrame(), CSquirrel::kNotLoaded);
        EXPECT_EQ(consoleBuffer().rfind(std::string("エラーの詳細：") + c.message, 0), 0u);
        const std::string& report = Vaskel::scriptErrorReport();
        EXPECT_EQ(report.rfind(std::string("run-time error: ") + c.message + "\n  in function 'f' at ", 0),
                  0u)
            << report.substr(0, 400);
        EXPECT_NE(report.find("main.nut line 2\n      "), std::string::npos) << report.substr(0, 400);
        EXPECT_NE(report.find("\n      n = "), std::string::npos) << report.substr(0, 400);
        EXPECT_NE(report.find("main.nut line 4\n"), std::string::npos) << report;
        EXPECT_NE(report.find(" call levels left out ...\n"), std::string::npos) << report;
        EXPECT_EQ(levelsShown(report), 20u) << report;
    }
}

TEST_F(CSquirrelTest, CompileErrorWritesItsPlace)
{
    std::string path = write("main.nut", "local a = 1\nlocal = 2\n");
    host.startScriptPath = path;
    EXPECT_EQ(host.runFrame(), CSquirrel::kNotLoaded);
    std::string expected = "\nスクリプトのコンパイルに失敗しました\n" + path + " 2行、";
    EXPECT_EQ(consoleBuffer().rfind(expected, 0), 0u) << consoleBuffer();
    EXPECT_NE(consoleBuffer().find(" : error "), std::string::npos);
}

TEST_F(CSquirrelTest, SuspendThroughNativeCallsIsAnError)
{
    // sort calls the comparison function from native code, and a suspension would have to leave
    // that native call half done, so Squirrel raises an error instead.
    start("main.nut", "local a = [3, 1, 2]\na.sort(function(x, y) { Suspend(); return x - y })");
    EXPECT_EQ(host.runFrame(), CSquirrel::kNotLoaded);
    EXPECT_NE(consoleBuffer().find("cannot suspend through native calls/metamethods"), std::string::npos)
        << consoleBuffer();
}

// Each level of a script that imports itself runs inside the native call of
// the Import above it, until one is too deep to start. That level's error is
// the one named, at the Import that made it, before any later error of the
// levels that go on after their Import.
TEST_F(CSquirrelTest, ImportWithoutEndIsReportedAsTheOverflow)
{
    // Built by hand because the script must contain its own path before write() could return it.
    const std::string path = (folder / "main.nut").string();
    start("main.nut", "Import(\"" + path + "\")\nwhile (true) Suspend()\n");
    EXPECT_EQ(host.runFrame(), CSquirrel::kNotLoaded);
    const std::string& report = Vaskel::scriptErrorReport();
    EXPECT_EQ(report.rfind("run-time error: Native stack overflow\n", 0), 0u) << report.substr(0, 400);
    EXPECT_NE(report.find("main.nut line 1\n"), std::string::npos) << report.substr(0, 400);
    EXPECT_EQ(report.find("cannot suspend"), std::string::npos) << report.substr(0, 400);
}

TEST_F(CSquirrelTest, DoFileRunsWithTheRootTable)
{
    std::string helper = write("helper.nut", "::helped <- 5");
    std::string failing = write("failing.nut", "throw \"inside\"");
    // No frame has run before this: doFile needs no start script. Its result tells whether the
    // file could be run, -1 for a missing one.
    EXPECT_EQ(host.doFile(helper, 0), 0);
    EXPECT_EQ(global("helped").ToInteger(), 5);
    EXPECT_EQ(host.doFile((folder / "absent.nut").string(), 0), -1);
    EXPECT_EQ(host.doFile(failing, 0), 0) << "a script error still counts as run";
    EXPECT_NE(consoleBuffer().find("inside"), std::string::npos);
}

TEST_F(CSquirrelTest, RestartBuildsAFreshMachine)
{
    // A root table that outlived the restart would make the second run store 2. The register is
    // set as well because it belongs to the host, not to the script's globals.
    start("main.nut", "::runs <- (\"runs\" in getroottable()) ? runs + 1 : 1; SQMATH_RET_1 = 4.0; Suspend()");
    EXPECT_EQ(host.runFrame(), CSquirrel::kSuspended);
    EXPECT_EQ(host.mathRegisters.values[Vaskel::Squirrel::SMathRegisters::RET_1], 4.0f);
    host.restart();
    // restart itself runs no script; that waits for the next runFrame.
    EXPECT_EQ(host.runState, CSquirrel::kNotLoaded);
    EXPECT_EQ(host.mathRegisters.values[Vaskel::Squirrel::SMathRegisters::RET_1], 0.0f);
    EXPECT_EQ(host.runFrame(), CSquirrel::kSuspended);
    EXPECT_EQ(global("runs").ToInteger(), 1) << "the start script started from scratch";
}

TEST_F(CSquirrelTest, ScriptsPrintNothing)
{
    testing::internal::CaptureStdout();
    start("main.nut", "print(\"hello\")");
    EXPECT_EQ(host.runFrame(), CSquirrel::kFinished);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(CSquirrelTest, StdlibSystemRefusesCommands)
{
    std::filesystem::path marker = folder / "ran";
    // Two signs are checked: the -1 the script gets, and that the file the command would create is
    // absent.
    start("main.nut", "::result <- system(\"touch " + marker.string() + "\")");
    EXPECT_EQ(host.runFrame(), CSquirrel::kFinished);
    EXPECT_EQ(global("result").ToInteger(), -1);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(CSquirrelTest, CallScriptFunctionReportsErrorsInTheConsole)
{
    start("main.nut",
          "class Box { v = 0; function bump() { v = 7 } }\n::box <- Box()\n"
          "function fail() { throw \"closing failed\" }\nfunction ok() { ::called <- 1 }");
    // The functions stay callable after the start script has returned, since the root table holds
    // them. Without this frame they would not exist, so a failure here ends the test.
    ASSERT_EQ(host.runFrame(), CSquirrel::kFinished);
    Vaskel::Squirrel::SquirrelObject none;
    EXPECT_EQ(Vaskel::callScriptFunction(none, global("ok")), 0);
    EXPECT_EQ(global("called").ToInteger(), 1);
    Vaskel::Squirrel::SquirrelObject box = global("box");
    // bump is taken from the class, not from the instance, so the object it changes can come only
    // from the first argument.
    EXPECT_EQ(Vaskel::callScriptFunction(box, global("Box").GetValue("bump")), 0);
    EXPECT_EQ(box.GetValue("v").ToInteger(), 7) << "called with the given this";
    // Emptied so that the text found below can come only from the failing call.
    consoleBuffer().clear();
    EXPECT_EQ(Vaskel::callScriptFunction(none, global("fail")), -1);
    EXPECT_NE(consoleBuffer().find("closing failed"), std::string::npos);
    // Leaves a call open on purpose; EndCall below closes it again before the fixture is torn
    // down.
    ASSERT_TRUE(Vaskel::Squirrel::BeginCall(global("ok")));
    EXPECT_EQ(Vaskel::callScriptFunction(none, global("ok")), -1) << "a call is already being assembled";
    Vaskel::Squirrel::EndCall();
}

// ---- precompiled packages ---------------------------------------------------

void putU16(std::string& out, uint32_t value)
{
    out += char(value & 0xFF);
    out += char(value >> 8 & 0xFF);
}

void putU32(std::string& out, uint32_t value)
{
    // Low byte first: 41 becomes 29 00 00 00.
    for (int shift = 0; shift < 32; shift += 8) out += char(value >> shift & 0xFF);
}

// The write callback for sq_writeclosure; out is the string passed there as the user pointer.
// Returning the full size reports success, another number would make Squirrel stop with an error.
SQInteger appendBytes(SQUserPointer out, SQUserPointer data, SQInteger size)
{
    static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
    return size;
}

// A package of the compiled source with the given constants block.
std::string makePackage(const std::string& source, const std::string& constants)
{
    // A machine of its own, so the bytecode reaches the host through the package and by no other
    // way.
    HSQUIRRELVM v = sq_open(1024);
    std::string bytecode;
    EXPECT_TRUE(
        SQ_SUCCEEDED(sq_compilebuffer(v, source.c_str(), SQInteger(source.size()), "package", SQTrue)));
    // Writes the closure that sq_compilebuffer left on top of the stack. The bytes are copied into
    // the string, so the machine can be closed next.
    EXPECT_TRUE(SQ_SUCCEEDED(sq_writeclosure(v, appendBytes, &bytecode)));
    sq_close(v);
    // The header is the four-letter mark and three 32-bit numbers, 16 bytes in all: where the
    // bytecode starts, its size, and where the constants start. With 100 bytes of bytecode the
    // constants begin at 116.
    std::string package = "SCRP";
    putU32(package, 16);
    putU32(package, uint32_t(bytecode.size()));
    putU32(package, uint32_t(16 + bytecode.size()));
    return package + bytecode + constants;
}

void putConstantName(std::string& out, const std::string& name, uint32_t tag)
{
    // The length counts the closing zero: K_INT is written as 6, five letters and the zero.
    putU16(out, uint32_t(name.size() + 1));
    out += name;
    out += '\0';
    putU32(out, tag);
}

std::string sampleConstants()
{
    std::string block;
    putU32(block, 4);
    putConstantName(block, "K_INT", 0x05000002);
    putU32(block, 41);
    putConstantName(block, "K_TEXT", 0x08000010);
    putU32(block, 3);
    // The length is given because a string built from the literal alone would stop at the zero.
    // The stored size is 3, and the script sees a text of length 2.
    block += std::string("ab\0", 3);
    // No value follows this tag. The reader must leave the constant out and still find K_NULL
    // right behind it.
    putConstantName(block, "K_SKIPPED", 0x12345678);
    putConstantName(block, "K_NULL", 0x01000001);
    return block;
}

TEST_F(CSquirrelTest, PackageDefinesConstantsAndRuns)
{
    std::string package = makePackage(
        "::result <- K_INT + 1; ::text <- K_TEXT; ::skipped <- \"K_SKIPPED\" in "
        "getroottable(); ::hasNull <- \"K_NULL\" in getroottable()",
        sampleConstants());
    // The package is stored under a .nut name, so the host has to tell it from source text by its
    // content.
    start("main.nut", package);
    EXPECT_EQ(host.runFrame(), CSquirrel::kFinished) << consoleBuffer();
    EXPECT_EQ(global("result").ToInteger(), 42);
    EXPECT_EQ(global("text").Len(), 2);
    EXPECT_EQ(global("skipped").GetObjectHandle()._unVal.nInteger, 0);
    EXPECT_EQ(global("hasNull").GetObjectHandle()._unVal.nInteger, 1);

    std::string noConstants;
    putU32(noConstants, 0);
    // The first package has finished, and a finished host runs nothing more until it is restarted.
    host.restart();
    start("plain.nut", makePackage("::plain <- 7", noConstants));
    EXPECT_EQ(host.runFrame(), CSquirrel::kFinished);
    EXPECT_EQ(global("plain").ToInteger(), 7);
}

// Writes the script package fuzz target's seeds into the folder
// VASKEL_PACKAGE_SEEDS names (run on purpose: scripts/write-fuzz-seeds): code with
// nested functions, classes, generators, switches and exception handlers, so
// that the closure reader meets every kind of prototype part.
TEST(ScriptPackageSeeds, DISABLED_WriteFuzzSeeds)
{
    const char* folder = std::getenv("VASKEL_PACKAGE_SEEDS");
    ASSERT_NE(folder, nullptr);
    std::string noConstants;
    putU32(noConstants, 0);
    const struct {
        const char* name;
        const char* source;
        bool withConstants;
    } seeds[] = {
        {"functions",
         "local base = 3;\n"
         "add <- function(a, b = 2) : (base) { return a + b + base; };\n"
         "function count(...) { return vargc; }\n"
         "::total <- add(1); ::twice <- function(x) { return @(x * 2); };\n",
         true},
        {"classes",
         "class A </ tag = 1.5 /> { static s = \"x\"; v = [1, 2]; constructor(n) { v.push(n); } }\n"
         "class B extends A { function get(i) { return v[i]; } } ::b <- B(4);\n",
         false},
        {"control",
         "function gen(n) { for (local i = 0; i < n; i++) yield i; }\n"
         "local g = gen(3); local sum = 0; foreach (x in g) sum += x;\n"
         "try { switch (sum) { case 3: throw \"three\"; default: break; } } catch (e) { ::caught <- e; }\n"
         "while (sum > 0) { sum--; if (sum == 1) continue; } ::done <- { a = sum, b = -0.25 };\n",
         true},
    };
    for (const auto& seed : seeds) {
        SCOPED_TRACE(seed.name);
        const std::string package =
            makePackage(seed.source, seed.withConstants ? sampleConstants() : noConstants);
        std::ofstream(std::string(folder) + "/" + seed.name + ".scrp", std::ios::binary) << package;
    }
}

TEST_F(CSquirrelTest, MalformedPackagesAreRefusedAtEveryCut)
{
    const std::string package = makePackage("::ran <- 1", sampleConstants());
    // Starts at 4 so that the mark stays whole, and stops one byte short of the full package.
    for (std::size_t cut = 4; cut < package.size(); ++cut) {
        SCOPED_TRACE(cut);
        // The package refused before left the host in kFinished, where runFrame would not look at
        // the next file.
        host.runState = CSquirrel::kNotLoaded;
        start("cut.nut", package.substr(0, cut));
        EXPECT_EQ(host.runFrame(), CSquirrel::kFinished);
        EXPECT_TRUE(global("ran").IsNull());
    }
    struct SBadHeader {
        const char* name;
        std::size_t offset;
        uint32_t value;
    };
    // Offsets 4, 8 and 12 are the three numbers of the header. The huge ones would wrap if a size
    // were added in 32 bits: 0xFFFFFFF0 + 0x20 is 0x10. The last one lies inside the file but
    // points at the constants block.
    const SBadHeader bad[] = {
        {"bytecode_past_end", 4, 0xFFFFFF00u},
        {"bytecode_size_past_end", 8, 0x7FFFFFFFu},
        {"constants_past_end", 12, 0xFFFFFFF0u},
        {"bytecode_at_constants", 4, uint32_t(package.size() - sampleConstants().size())},
    };
    for (const SBadHeader& b : bad) {
        SCOPED_TRACE(b.name);
        std::string broken = package;
        std::string field;
        putU32(field, b.value);
        broken.replace(b.offset, 4, field);
        host.runState = CSquirrel::kNotLoaded;
        start("bad.nut", broken);
        EXPECT_EQ(host.runFrame(), CSquirrel::kFinished);
        EXPECT_TRUE(global("ran").IsNull());
    }
}

// ---- preprocessor -----------------------------------------------------------

TEST(ScriptPreprocessorTest, RewritesDotsBeforeCommentsAndFunctions)
{
    struct SCase {
        const char* name;
        std::string input;
        int rewrite;
        std::string expected;
    };
    // Dots turn into spaces one for one, so the text keeps its length: of seven dots the six next
    // to the comment are blanked, of two both. The function rewrite matches letters, not whole
    // words, as "myfunction" shows.
    const SCase cases[] = {
        {"seven_dots_keep_one", "a.......// c", 0, "a.      // c"},
        {"two_dots", "x..//", 0, "x  //"},
        {"dots_without_comment_stay", "a.b..c", 0, "a.b..c"},
        {"function_rewritten", "function f() {}", 1, "function CCommand::f() {}"},
        {"identifier_ending_in_function", "myfunction x", 1, "myfunction CCommand::x"},
        {"no_rewrite_without_flag", "function f() {}", 0, "function f() {}"},
        {"utf8_mark_dropped", "\xEF\xBB\xBFlocal a = \"\xE3\x81\x82\"", 0, "local a = \"\xE3\x81\x82\""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.input;
        Vaskel::preprocessSource(text, c.rewrite);
        EXPECT_EQ(text, c.expected);
    }
}

TEST(ScriptPreprocessorTest, ShiftJisAndUtf8GiveTheSameText)
{
    std::string shiftJis = "local a = \"\x82\xA0\"";  // hiragana a in code page 932
    // The mark says that the text is UTF-8 already. Without it the bytes are taken as code page
    // 932, so 82 A0 must come out as E3 81 82.
    std::string utf8 = "\xEF\xBB\xBFlocal a = \"\xE3\x81\x82\"";
    Vaskel::preprocessSource(shiftJis, 0);
    Vaskel::preprocessSource(utf8, 0);
    EXPECT_EQ(shiftJis, utf8);
}

}  // namespace
