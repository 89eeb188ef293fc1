// The error reports printed by the aux library's handlers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "StdlibTestVm.h"
#include "TestFiles.h"
#include "TestPaths.h"

namespace {

std::string readVector(const char* name)
{
    return TestFiles::readText(TestPaths::dataDir() / "squirrel-vectors" / name);
}

// The stand-alone host ends a failed run with one "Error [...]" line of its
// own; everything before it comes from the error handler.
std::string withoutHostLine(const std::string& text)
{
    // Searches from the end, so only the last such line is cut off and an earlier "Error [" in the
    // report stays. Text without one is returned whole.
    size_t last = text.rfind("Error [");
    return last == std::string::npos ? text : text.substr(0, last);
}

TEST(StdlibAuxTest, RuntimeErrorPrintsMessageCallStackAndLocals)
{
    StdlibTestVm vm;
    sqstd_seterrorhandlers(vm.v);
    std::string path = (TestPaths::dataDir() / "squirrel-vectors" / "runtime_error_uncaught.cnut").string();
    sq_pushroottable(vm.v);
    // The last argument lets the error go through the handlers set above; they write the report
    // that the next line compares.
    EXPECT_TRUE(SQ_FAILED(sqstd_dofile(vm.v, path.c_str(), SQFalse, SQTrue)));
    EXPECT_EQ(vm.output, withoutHostLine(readVector("runtime_error_uncaught.out")));
}

TEST(StdlibAuxTest, LocalsShowEveryKindOfValue)
{
    StdlibTestVm vm;
    sqstd_seterrorhandlers(vm.v);
    EXPECT_FALSE(
        vm.run("function f(p) {\n"
               "  local t = 2.5, s = \"x\", b = false, n = null, a = [1], i = -3\n"
               "  throw {}\n"
               "}\n"
               "f(7)\n"));
    // The thrown value is a table, not a string, so the message is "unknown". Locals are listed
    // from the last declared to the first, then the parameter and `this`; the second `[this]`
    // belongs to main.
    EXPECT_EQ(vm.output,
              "\nAN ERROR HAS OCCURED [unknown]\n"
              "\nCALLSTACK\n"
              "*FUNCTION [f()] test.nut line [3]\n"
              "*FUNCTION [main()] test.nut line [5]\n"
              "\nLOCALS\n"
              "[i] -3\n[a] ARRAY\n[n] NULL\n[b] false\n[s] \"x\"\n[t] 2.5\n[p] 7\n[this] TABLE\n"
              "[this] TABLE\n");
}

TEST(StdlibAuxTest, CompileErrorPrintsSourceLineAndColumn)
{
    StdlibTestVm vm;
    sqstd_seterrorhandlers(vm.v);
    std::string source = "local x = 1\nlocal y = ;\n";
    EXPECT_TRUE(SQ_FAILED(
        sq_compilebuffer(vm.v, source.c_str(), static_cast<SQInteger>(source.size()), "bad.nut", SQTrue)));
    std::string message = vm.lastError();
    // The exact column is left open: one check covers the text up to it, the other the text after
    // it, with the message taken from the last error.
    EXPECT_EQ(vm.output.rfind("bad.nut line = (2) column = (", 0), 0u) << vm.output;
    EXPECT_NE(vm.output.find(") : error " + message + "\n"), std::string::npos) << vm.output;
}

TEST(StdlibAuxTest, NothingIsPrintedWithoutAPrintFunction)
{
    StdlibTestVm vm;
    // With no print function set, both the error handler and the direct call to
    // sqstd_printcallstack have to stay silent.
    sq_setprintfunc(vm.v, nullptr);
    sqstd_seterrorhandlers(vm.v);
    EXPECT_FALSE(vm.run("throw \"x\""));
    sqstd_printcallstack(vm.v);
    EXPECT_EQ(vm.output, "");
}

}  // namespace
