// A save is put in place only when it is complete; a failed one keeps the
// previous save.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Script/StateFileCommit.h"
#include "TestPaths.h"

using namespace Vaskel::Squirrel;

namespace {

std::string contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(StateFileCommit, ReplacesThePreviousSaveOnlyWhenComplete)
{
    const std::filesystem::path dir = TestPaths::makeTempDir("state_commit");
    const std::filesystem::path save = dir / "save.dat";
    std::ofstream(save, std::ios::binary) << "old";

    ASSERT_EQ(commitStateFile(save.string(), {'n', 'e', 'w'}), 0);
    EXPECT_EQ(contents(save), "new");
    EXPECT_FALSE(std::filesystem::exists(dir / "save.dat.new"));

    // The rename cannot replace a folder: the commit fails and leaves
    // neither a partial file nor a changed target.
    const std::filesystem::path folder = dir / "slot";
    std::filesystem::create_directory(folder);
    std::ofstream(folder / "keep", std::ios::binary) << "kept";
    EXPECT_EQ(commitStateFile(folder.string(), {'x'}), -1);
    EXPECT_EQ(contents(folder / "keep"), "kept");
    EXPECT_FALSE(std::filesystem::exists(dir / "slot.new"));

    // A folder that does not exist: nothing is written anywhere.
    EXPECT_EQ(commitStateFile((dir / "missing" / "save.dat").string(), {'x'}), -1);
    EXPECT_EQ(contents(save), "new");
}
