// A tool's output that replaces a file keeps what the old file granted
// beyond its permission bits and what its users noted on it, as saves do:
// an access list entry that keeps another user out of a file all others may
// read, checked wherever the file system keeps access lists, and an
// attribute of the user namespace, checked wherever it keeps those too.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "AccessLists.h"
#include "CChildProcess.h"
#include "TestFiles.h"
#include "TestPaths.h"

namespace fs = std::filesystem;

TEST(ToolOutputAccess, TheOldOutputsAccessListAndAttributesAreKept)
{
    const fs::path folder = TestPaths::makeTempDir("tool-output-access");
    const fs::path script = folder / "script.nut";
    const fs::path output = folder / "script.cnut";
    TestFiles::writeText(script, "local x = 1;\nprint(x)\n");
    TestFiles::writeText(output, "old");
    ASSERT_EQ(::chmod(output.c_str(), 0644), 0);
    const int listed = AccessLists::set(output, "u::rw-,u:65534:---,g::r--,m::r--,o::r--");
    if (listed == EOPNOTSUPP) GTEST_SKIP() << "the test folder's file system keeps no access lists";
    ASSERT_EQ(listed, 0) << std::strerror(listed);
    const int noted = AccessLists::setAttribute(output, "user.note", "the maker's own");
    ASSERT_TRUE(noted == 0 || noted == EOPNOTSUPP) << std::strerror(noted);
    const std::string list = AccessLists::of(output);
    ASSERT_NE(list.find("u:65534:---"), std::string::npos) << list;

    const SChildRun result = runChild(
        {(TestPaths::binaryDir() / "Squirrel/sq").string(), "-c", "-o", output.string(), script.string()},
        CChildProcess::currentEnvironment());
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(TestFiles::readText(output), "old");
    EXPECT_EQ(AccessLists::of(output), list);
    struct stat status {};
    ASSERT_EQ(::stat(output.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    const std::optional<std::string> note = AccessLists::attributeOf(output, "user.note");
    fs::remove_all(folder);
    if (noted == EOPNOTSUPP) GTEST_SKIP() << "the test folder's file system keeps no attributes of users";
    EXPECT_EQ(note, "the maker's own");
}
