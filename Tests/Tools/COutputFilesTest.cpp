// The outputs of one run of a tool change together: every new file is put on
// the disk and every path looked at before the first rename, so a path that
// may no longer be replaced, found by those last looks, leaves every old
// output as it was and no new file beside them.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "COutputFiles.h"
#include "TestFiles.h"
#include "TestPaths.h"

namespace fs = std::filesystem;

namespace {

const char* const kOutputs[] = {"figure.bin", "figure.txt", "wave.bin"};

TEST(COutputFiles, APathRefusedAtTheCommitKeepsEveryOldOutput)
{
    for (const char* refused : kOutputs) {
        SCOPED_TRACE(refused);
        const fs::path folder = TestPaths::makeTempDir("output-files");
        for (const char* name : kOutputs) TestFiles::writeText(folder / name, std::string("old ") + name);
        const fs::path at = folder / refused;
        {
            COutputFiles output("modelgen");
            for (const char* name : kOutputs) ASSERT_TRUE(output.add(folder / name, "new", 3));
            // A folder takes the path's place while the new files are synced.
            output.setSyncedHook([&] {
                fs::remove(at);
                fs::create_directory(at);
            });
            testing::internal::CaptureStderr();
            EXPECT_FALSE(output.commit());
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "modelgen: cannot write " + at.string() + ": " +
                                                                  at.string() + " is not a regular file\n");
        }
        for (const char* name : kOutputs) {
            if (folder / name == at) {
                EXPECT_TRUE(fs::is_directory(at));
                EXPECT_TRUE(fs::is_empty(at));
            } else {
                EXPECT_EQ(TestFiles::readText(folder / name), std::string("old ") + name) << name;
            }
        }
        EXPECT_EQ(TestFiles::namesIn(folder),
                  std::set<std::string>(std::begin(kOutputs), std::end(kOutputs)));
        fs::remove_all(folder);
    }
}

TEST(COutputFiles, EveryOutputTakesItsPlaceAtTheCommit)
{
    const fs::path folder = TestPaths::makeTempDir("output-files");
    TestFiles::writeText(folder / "figure.bin", "old");
    COutputFiles output("modelgen");
    for (const char* name : kOutputs) ASSERT_TRUE(output.add(folder / name, name, std::string(name).size()));
    EXPECT_EQ(TestFiles::readText(folder / "figure.bin"), "old");
    EXPECT_TRUE(output.commit());
    for (const char* name : kOutputs) EXPECT_EQ(TestFiles::readText(folder / name), name);
    EXPECT_EQ(TestFiles::namesIn(folder), std::set<std::string>(std::begin(kOutputs), std::end(kOutputs)));
    fs::remove_all(folder);
}

}  // namespace
