// Copies that keep the destination and moves never overwrite: a file that
// appears at the destination while one runs, after it found the name free,
// is kept, the answer says the destination exists, a move keeps its source,
// and nothing is left beside the destination.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "CSmallDisk.h"
#include "FileSystem/FileTransfer.h"
#include "TestFiles.h"
#include "TestPaths.h"

namespace fs = std::filesystem;
using TestFiles::namesIn;
using TestFiles::readText;
using TestFiles::writeText;

namespace {

TEST(FileTransfer, AFileThatAppearsAtTheDestinationMeanwhileIsKept)
{
    enum class ECall { CopyKeepingTheDestination, MoveOnOneDisk, MoveToAnotherDisk };
    struct SCase {
        const char* name;
        ECall call;
    };
    const SCase cases[] = {
        {"copy that keeps the destination", ECall::CopyKeepingTheDestination},
        {"move on one disk", ECall::MoveOnOneDisk},
        {"move to another disk", ECall::MoveToAnotherDisk},
    };
    bool skipped = false;
    for (const SCase& c : cases) {
        for (const bool appears : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (appears ? ", a file appears" : ", nothing appears"));
            const fs::path folder = TestPaths::makeTempDir("transfer-appears");
            const fs::path source = folder / "source.dat";
            writeText(source, "moved");
            std::optional<CSmallDisk> disk;
            if (c.call == ECall::MoveToAnotherDisk) {
                disk.emplace(folder / "disk", 64 * 1024);
                if (!disk->mounted()) {
                    skipped = true;
                    continue;
                }
            }
            const fs::path destination = (disk ? disk->folder() : folder) / "taken.dat";
            const auto appear = [&] {
                if (appears) writeText(destination, "theirs");
            };
            const std::string failure =
                c.call == ECall::CopyKeepingTheDestination
                    ? Vurne::FileTransfer::copyFile(source.string(), destination, true, appear)
                    : Vurne::FileTransfer::moveFile(source.string(), destination, appear);
            const bool moves = c.call != ECall::CopyKeepingTheDestination;
            EXPECT_EQ(failure, appears ? destination.string() + " exists" : "");
            EXPECT_EQ(readText(destination), appears ? "theirs" : "moved");
            EXPECT_EQ(fs::exists(source), appears || !moves);
            std::set<std::string> expected = {"taken.dat"};
            if (!disk && fs::exists(source)) expected.insert("source.dat");
            EXPECT_EQ(namesIn(destination.parent_path()), expected);
        }
    }
    if (skipped) GTEST_SKIP() << "another disk needs mounting a tmpfs, which this process may not";
}

}  // namespace
