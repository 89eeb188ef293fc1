// A damaged "system.npk" whose settings entry claims 2 GiB: the game refuses
// it at start-up before sizing any buffer by that claim. Under the sanitizers
// the child may allocate at most 256 MiB, so an allocation sized by the claim
// shows as a sanitizer report instead of slowly taking the memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../Vurne/ArchiveTestArchive.h"
#include "GameRuns.h"
#include "TestFiles.h"
#include "TestPaths.h"

namespace fs = std::filesystem;

TEST(OversizedSettingsGame, AClaimedSizeBeyondOneBlockIsRefusedBeforeAnyAllocation)
{
    const fs::path folder = TestPaths::makeTempDir("oversized-settings");
    const ArchiveTest::Bytes text = ArchiveTest::text(100);
    ArchiveTest::SArchive archive;
    archive.entries.push_back(ArchiveTest::wholeEntry("setting.ini", text, false));
    archive.entries.back().size = 0x80000000u;
    archive.entries.back().blocks[0].decodedSize = 0x80000000u;
    archive.entries.back().blocks[0].compressedSize = 0x80000000u;
    TestFiles::writeBytes((folder / "system.npk").string(), archive.build());

    const SChildRun game = GameRuns::runGame(
        folder, 1, {"ASAN_OPTIONS=max_allocation_size=268435456:allocator_may_return_null=0:detect_leaks=0"});
    EXPECT_NE(game.status, -1) << "the game was killed: " << game.output;
    EXPECT_EQ(game.output.find("Sanitizer"), std::string::npos) << game.output;
    if (!HasFailure()) fs::remove_all(folder);
}
