// The single-instance lock: a second holder of the same name is refused
// until the first lets go; names become safe file names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "Platform/CSingleInstanceLock.h"
#include "TestPaths.h"

using Platform::CSingleInstanceLock;

namespace {

// Points XDG_RUNTIME_DIR at a fresh folder for each test, so the locks taken here cannot meet
// those of a running program, and puts the old value back afterwards.
class SingleInstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = TestPaths::makeTempDir("instance-lock");
        chmod(m_folder.c_str(), 0700);
        // Copied into a string before setenv runs, since the pointer from getenv may not outlive a
        // change to the variable.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) m_old = old;
        setenv("XDG_RUNTIME_DIR", m_folder.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_old.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", m_old.c_str(), 1);
    }

    std::filesystem::path m_folder;
    std::string m_old;
};

}  // namespace

TEST_F(SingleInstanceLockTest, SecondHolderIsRefusedUntilTheFirstReleases)
{
    // Both objects live in one process, so the refusal has to work between two holders there and
    // not only between processes.
    CSingleInstanceLock first, second;
    EXPECT_EQ(first.acquire("GameMutex"), CSingleInstanceLock::EResult::Acquired);
    EXPECT_TRUE(first.isHeld());
    EXPECT_EQ(second.acquire("GameMutex"), CSingleInstanceLock::EResult::AlreadyRunning);
    EXPECT_FALSE(second.isHeld());
    // A refused object stays usable, and a different name is not blocked by the lock that first
    // still holds.
    EXPECT_EQ(second.acquire("OtherMutex"), CSingleInstanceLock::EResult::Acquired);
    first.release();
    EXPECT_EQ(second.acquire("GameMutex"), CSingleInstanceLock::EResult::Acquired);
}

TEST_F(SingleInstanceLockTest, LockFilesArePrivateAndNamedSafely)
{
    struct Case {
        const char* mutexName;
        const char* fileName;
    };
    // Each slash, backslash or space turns into one underscore while dots stay, so
    // "../../etc/passwd" gives ".._.._etc_passwd". An empty name becomes "_", and ".." gets a
    // leading underscore, which with ".lock" makes "_...lock".
    const Case cases[] = {
        {"GameMutex", "GameMutex.lock"},
        {"../../etc/passwd", ".._.._etc_passwd.lock"},
        {"Global\\Name With Space", "Global_Name_With_Space.lock"},
        {"", "_.lock"},
        {"..", "_...lock"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CSingleInstanceLock::lockFilePath(c.mutexName), (m_folder / c.fileName).string())
            << c.mutexName;
    }
    CSingleInstanceLock lock;
    ASSERT_EQ(lock.acquire("../../escape"), CSingleInstanceLock::EResult::Acquired);
    struct stat status {};
    ASSERT_EQ(stat((m_folder / ".._.._escape.lock").c_str(), &status), 0);
    // The mask drops the file type bits from st_mode, leaving the permissions: read and write for
    // the owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(SingleInstanceLockTest, ALinkInPlaceOfTheLockFileIsNotFollowed)
{
    const auto target = m_folder / "target";
    // The link dangles, because target is never made. Opening through it with creation would make
    // target, which the last check would notice.
    std::filesystem::create_symlink(target, m_folder / "Linked.lock");
    CSingleInstanceLock lock;
    EXPECT_EQ(lock.acquire("Linked"), CSingleInstanceLock::EResult::Failed);
    EXPECT_FALSE(std::filesystem::exists(target));
}
