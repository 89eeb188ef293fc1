// The morph-list reader: quoting, line and cell splitting, byte-order marks
// and code pages, and files that cannot be read.
#include <gtest/gtest.h>

#include <filesystem>

#include "App/AppGlobals.h"
#include "Model/CCSVLoader.h"
#include "TestFiles.h"
#include "TestPaths.h"

using namespace Vaskel;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Runs byte strings through the parser and compares the resulting grid of cells, one table entry
// per reading rule, then covers text and files that must fail. parse takes the bytes themselves
// and load takes a path; the result code is 0 or kReadError, and the cells are left in the
// reader's rows.
struct SCsvCase {
    const char* what;
    std::string bytes;
    Rows rows;
};

// Kept as a string of its own: written in one literal with text such as "a,", the last hex escape
// would take the a as another digit.
const std::string kMark = "\xEF\xBB\xBF";

class CsvTable : public testing::TestWithParam<SCsvCase> {};

TEST_P(CsvTable, ReadsRows)
{
    CCSVLoader reader;
    // Input that yields no rows, such as an unterminated quote that swallows its line feeds, still
    // has to return 0.
    ASSERT_EQ(reader.parse(GetParam().bytes), 0);
    EXPECT_EQ(reader.rows, GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CsvTable,
    testing::Values(
        SCsvCase{"two rows",
                 "face,morph/smile.bin\nbody,morph/b.bin\n",
                 {{"face", "morph/smile.bin"}, {"body", "morph/b.bin"}}},
        SCsvCase{"unterminated last line dropped", "a,b\nc,d", {{"a", "b"}}},
        SCsvCase{"no line feed at all", "a,b", {}},
        SCsvCase{"empty line is one empty cell", "a,b\n\n", {{"a", "b"}, {""}}},
        SCsvCase{"carriage returns dropped", "a,b\r\nc\r,d\r\n", {{"a", "b"}, {"c", "d"}}},
        SCsvCase{"one and three cells", "a\nb,c,d\n", {{"a"}, {"b", "c", "d"}}},
        SCsvCase{"trailing comma gives an empty cell", "a,\n", {{"a", ""}}},
        SCsvCase{"quoted comma still splits", "\"a,b\",c\n", {{"a", "b", "c"}}},
        SCsvCase{"quoted line break stays", "\"a\nb\",c\n", {{"a\nb", "c"}}},
        SCsvCase{"quoted carriage return stays", "\"a\r\",c\n", {{"a\r", "c"}}},
        SCsvCase{"doubled quote inside quotes", "\"say \"\"hi\"\"\",x\n", {{"say \"hi\"", "x"}}},
        SCsvCase{"quote in the middle of a cell", "ab\"c\"d,e\n", {{"abcd", "e"}}},
        SCsvCase{"unterminated quote swallows the rest", "a,\"b\nc\n", {}},
        SCsvCase{"text ends at the first zero byte", std::string("a,b\n\0c,d\n", 9), {{"a", "b"}}},
        SCsvCase{"UTF-8 with mark", kMark + "k\xC3\xA4se,\xE3\x81\x82\n", {{"k\xC3\xA4se", "\xE3\x81\x82"}}},
        SCsvCase{"mark only", kMark, {}}, SCsvCase{"short text that only looks like a mark", "\xEF\xBB", {}},
        SCsvCase{"code page 932 without mark", "\x82\xA0,x\n", {{"\xE3\x81\x82", "x"}}}),
    [](const testing::TestParamInfo<SCsvCase>& info) {
        std::string name = info.param.what;
        // Test names may hold only letters, digits and underscores, so "two rows" becomes
        // "two_rows". Two descriptions that differ only in punctuation would collide.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(CsvLoader, UndecodableTextIsAReadError)
{
    CCSVLoader reader;
    // The old row is there to show that a failed parse clears the result.
    reader.rows = {{"old"}};
    // The mark selects UTF-8, in which the bytes FF and FE never occur.
    EXPECT_EQ(reader.parse(kMark + "a,\xFF\xFE\n"), CCSVLoader::kReadError);
    EXPECT_TRUE(reader.rows.empty());
}

TEST(CsvLoader, ReadsFilesAndRefusesMissingOrEmptyOnes)
{
    const auto folder = TestPaths::makeTempDir("csv");
    const auto list = folder / "list.csv";
    const auto empty = folder / "empty.csv";
    TestFiles::writeBytes(list, {'f', 'a', 'c', 'e', ',', 'm', '\n'});
    TestFiles::writeBytes(empty, {});

    CCSVLoader reader;
    // The good file comes first, so the final check for empty rows proves that a failed load drops
    // earlier ones.
    EXPECT_EQ(reader.load(list.string()), 0);
    EXPECT_EQ(reader.rows, (Rows{{"face", "m"}}));
    EXPECT_EQ(reader.load(empty.string()), CCSVLoader::kReadError);
    EXPECT_EQ(reader.load((folder / "missing.csv").string()), CCSVLoader::kReadError);
    EXPECT_TRUE(reader.rows.empty());
}

}  // namespace
