// Every reference script, from source and from its precompiled closure
// stream, prints exactly the reference output of the stand-alone host.
#include <gtest/gtest.h>

#include "ScriptTestSupport.h"
#include "TestPaths.h"

namespace {

using script_test::Machine;

// Runs a fixed set of scripts on the Squirrel machine and checks them against stored files. Each
// name selects three files, .nut source, .cnut closure stream and .out expected output, so a new
// name needs all three. Each test body runs once per name on a fresh Machine, so no state passes
// between scripts.
const char* const kVectors[] = {
    "arith_int",     "float_format",      "string_methods",   "tables_basic",  "arrays_basic",
    "loops",         "functions_basic",   "free_variables",   "generators",    "exceptions",
    "classes_basic", "class_inheritance", "table_delegation", "stdlib_format", "runtime_error_uncaught"};

std::filesystem::path vectorPath(const std::string& name, const char* ext)
{
    return TestPaths::dataDir() / "squirrel-vectors" / (name + ext);
}

std::string expectedOutput(const std::string& name)
{
    // Nothing is trimmed, so a trailing newline in the .out file counts in the comparison.
    auto bytes = script_test::readBytes(vectorPath(name, ".out"));
    return std::string(bytes.begin(), bytes.end());
}

class VectorsTest : public ::testing::TestWithParam<const char*> {};

TEST_P(VectorsTest, ClosureStreamRunsToTheReferenceOutput)
{
    const std::string name = GetParam();
    Machine m;
    auto stream = script_test::readBytes(vectorPath(name, ".cnut"));
    ASSERT_FALSE(stream.empty());
    ASSERT_TRUE(m.load(stream)) << m.lastError();
    // The call's result is not checked: a script that ends in an error is judged by its output
    // alone.
    m.callTop();
    EXPECT_EQ(m.output(), expectedOutput(name));
}

TEST_P(VectorsTest, SourceRunsToTheReferenceOutput)
{
    const std::string name = GetParam();
    Machine m;
    auto source = script_test::readBytes(vectorPath(name, ".nut"));
    ASSERT_FALSE(source.empty());
    m.run(std::string(source.begin(), source.end()), name + ".nut");
    EXPECT_EQ(m.output(), expectedOutput(name));
}

// Reading a stream and writing it again gives the same bytes.
TEST_P(VectorsTest, ClosureStreamRoundTripsUnchanged)
{
    const std::string name = GetParam();
    Machine m;
    auto stream = script_test::readBytes(vectorPath(name, ".cnut"));
    ASSERT_TRUE(m.load(stream)) << m.lastError();
    std::vector<unsigned char> written;
    // sq_writeclosure serializes the closure on top of the stack, where load left it, so nothing
    // may be pushed in between.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_writeclosure(m.v, script_test::writeToVector, &written)));
    EXPECT_EQ(written, stream);
}

// Without a name generator, gtest labels cases by index: arith_int is /0 and
// runtime_error_uncaught /14, so reordering the list renumbers them.
INSTANTIATE_TEST_SUITE_P(Vectors, VectorsTest, ::testing::ValuesIn(kVectors));

}  // namespace
