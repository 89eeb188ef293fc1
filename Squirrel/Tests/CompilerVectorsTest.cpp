// Every reference script compiled with its own name as source name and no
// debug information gives exactly the reference closure stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "CompilerTestSupport.h"
#include "TestFiles.h"
#include "TestPaths.h"

namespace {

using compiler_test::MapConstants;
using compiler_test::StreamWriter;

using TestFiles::readBytes;

// Compiles stored Squirrel scripts and compares the serialised result with stored closure streams.
// The parameter is a base name that picks a .nut source and a .cnut reference in the same
// directory. The source goes through compileText, and the function tree it yields through
// StreamWriter::closureStream.
class CompilerVectorsTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CompilerVectorsTest, CompilesToTheReferenceClosureStream)
{
    const std::string name = GetParam();
    const auto dir = TestPaths::dataDir() / "squirrel-vectors";
    const std::vector<uint8_t> source = readBytes(dir / (name + ".nut"));
    const std::vector<uint8_t> expected = readBytes(dir / (name + ".cnut"));
    // An empty file stops the test here, not later as a puzzling size difference.
    ASSERT_FALSE(source.empty());
    ASSERT_FALSE(expected.empty());

    MapConstants constants;
    SQCompileResult result;
    // The source name is written into the stream, so it has to be the one the reference was made
    // with.
    ASSERT_TRUE(compiler_test::compileText(std::string(source.begin(), source.end()), name + ".nut", result,
                                           constants))
        << result.error << " at line " << result.line << " column " << result.column;
    const std::vector<uint8_t> actual = StreamWriter::closureStream(*result.main);
    // Equal sizes are settled first, which keeps the loop below inside both vectors.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        // Stops at the first mismatch, so the index shown is where the streams part.
        ASSERT_EQ(actual[i], expected[i]) << "first difference at byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Vectors, CompilerVectorsTest,
                         ::testing::Values("arith_int", "float_format", "string_methods", "tables_basic",
                                           "arrays_basic", "loops", "functions_basic", "free_variables",
                                           "generators", "exceptions", "classes_basic", "class_inheritance",
                                           "table_delegation", "stdlib_format", "runtime_error_uncaught"));

}  // namespace
