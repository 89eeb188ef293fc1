// The table of named new files that an ending signal removes: a path is
// removed only while it still names the file entered, a slot rewritten
// while it is read is never taken for a torn copy, a slot being entered is
// waited for, and a full table refuses a replacement before it makes a file.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "NewFileRegistry.h"
#include "Platform/CFileReplacement.h"
#include "TestFiles.h"
#include "TestPaths.h"

namespace fs = std::filesystem;
namespace Registry = Platform::NewFileRegistry;

namespace {

struct SIdentity {
    dev_t device;
    ino_t inode;
};

SIdentity identityOf(const fs::path& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return {status.st_dev, status.st_ino};
}

// The processors this process may run on.
int availableCpus()
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    return ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
}

// Why a race between a writer and the removal is not tried on one processor:
// there a thread is interrupted only at the scheduler's tick, almost never
// inside a write of a slot, so the race the test looks for never happens
// and the test would pass whatever the table does.
constexpr const char* kOneCpu =
    "only one processor is available: the writer is almost never interrupted inside its write";

// Every slot is given back at the end of a test, taken or not.
class NewFileRegistryTest : public testing::Test {
protected:
    void TearDown() override
    {
        for (const int slot : m_slots) Registry::Release(slot);
    }
    int reserve()
    {
        const int slot = Registry::Reserve();
        if (slot >= 0) m_slots.push_back(slot);
        return slot;
    }

private:
    std::vector<int> m_slots;
};

// What lies at an entered path when the signal comes: only the file entered
// there goes.
TEST_F(NewFileRegistryTest, APathIsRemovedOnlyWhileItNamesTheFileEntered)
{
    struct SCase {
        const char* name;
        bool replacedByAnother;  // another file took the name after it was entered
        bool released;
        bool removed;
    };
    const SCase cases[] = {
        {"the file entered", false, false, true},
        {"another file under its name", true, false, false},
        {"released", false, true, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = TestPaths::makeTempDir("registry-same-file");
        const fs::path path = folder / "out.png.000000000001.new";
        TestFiles::writeText(path, "made here");
        const SIdentity made = identityOf(path);
        if (c.replacedByAnother) {
            TestFiles::writeText(folder / "other", "someone else's");
            fs::rename(folder / "other", path);
        }
        const int slot = reserve();
        ASSERT_GE(slot, 0);
        ASSERT_TRUE(Registry::Enter(slot, path.c_str(), made.device, made.inode));
        if (c.released) Registry::Release(slot);
        Registry::RemoveAll();
        EXPECT_EQ(fs::exists(path), !c.removed);
        Registry::Release(slot);
        fs::remove_all(folder);
    }
}

// Two paths of the same length entered and released in turn in one slot,
// while the handler's removal runs over and over on another processor: a
// copy torn between them would name a file made of one's start and the
// other's end. Such files are
// planted at every such name, as links to the file entered (so that only
// the slot's count, not the same-file check, can tell the copy was torn);
// every one is left alone.
TEST_F(NewFileRegistryTest, ASlotRewrittenWhileItIsReadIsPassedOver)
{
    if (availableCpus() < 2) GTEST_SKIP() << kOneCpu;
    const fs::path folder = TestPaths::makeTempDir("registry-torn");
    // Long names, so that a copy takes long enough to be overtaken.
    const std::string first = (folder / std::string(200, 'a')).string();
    const std::string second = (folder / std::string(200, 'b')).string();
    const fs::path entered = folder / "entered";
    TestFiles::writeText(entered, "the file entered");
    const SIdentity identity = identityOf(entered);
    std::set<std::string> planted;
    for (std::size_t cut = folder.string().size() + 2; cut < first.size(); ++cut)
        for (const auto& [head, tail] : {std::pair(first, second), std::pair(second, first)}) {
            const std::string torn = head.substr(0, cut) + tail.substr(cut);
            if (planted.insert(torn).second) {
                ASSERT_EQ(::link(entered.c_str(), torn.c_str()), 0) << torn;
            }
        }
    const int slot = reserve();
    ASSERT_GE(slot, 0);

    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int turn = 0; !done.load(); ++turn) {
            Registry::Enter(slot, (turn % 2 == 0 ? first : second).c_str(), identity.device, identity.inode);
            Registry::Release(slot);
            ASSERT_EQ(Registry::Reserve(), slot) << "the slot just given back is the first free one";
        }
    });
    for (int pass = 0; pass < 200000; ++pass) Registry::RemoveAll();
    done.store(true);
    writer.join();

    for (const std::string& torn : planted) EXPECT_TRUE(fs::exists(torn)) << torn;
    fs::remove_all(folder);
}

// Where the entering thread and the removing thread stand, held by the
// registry's test hooks: the writer stops with its entry half written until
// the removal has met the slot, and the removal goes on only once the writer
// is done, so the removal meets the slot being entered on every run.
class CEnteringHold {
public:
    CEnteringHold()
    {
        s_current = this;
        Registry::SetTestHooks({.whileEntering = [] { s_current->holdWriter(); },
                                .onSlotBeingWritten = [] { s_current->holdRemoval(); }});
    }
    ~CEnteringHold()
    {
        Registry::SetTestHooks({});
        s_current = nullptr;
    }
    void waitUntilMidWrite() { waitFor(m_midWrite); }
    // Lets the writer go on whether or not the removal met the slot, so that
    // a removal that passed it over ends in a failed check, not a hang.
    void releaseWriter() { set(m_met); }
    void writerDone() { set(m_done); }

private:
    void holdWriter()
    {
        set(m_midWrite);
        waitFor(m_met);
    }
    void holdRemoval()
    {
        set(m_met);
        waitFor(m_done);
    }
    void set(bool& flag)
    {
        {
            std::lock_guard lock(m_mutex);
            flag = true;
        }
        m_changed.notify_all();
    }
    void waitFor(const bool& flag)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return flag; });
    }

    static inline CEnteringHold* s_current = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_midWrite = false;
    bool m_met = false;
    bool m_done = false;
};

// The removal runs on another thread than the one entering a file (the one
// that took the signal): met while the slot is being entered, the slot is
// waited for, since its file was made before it was entered, and the file
// goes.
TEST_F(NewFileRegistryTest, ASlotBeingEnteredIsWaitedFor)
{
    const fs::path folder = TestPaths::makeTempDir("registry-entering");
    const fs::path path = folder / "out.png.000000000001.new";
    TestFiles::writeText(path, "the file entered");
    const SIdentity identity = identityOf(path);
    const int slot = reserve();
    ASSERT_GE(slot, 0);

    CEnteringHold hold;
    std::thread writer([&] {
        Registry::Enter(slot, path.c_str(), identity.device, identity.inode);
        hold.writerDone();
    });
    hold.waitUntilMidWrite();
    Registry::RemoveAll();
    hold.releaseWriter();
    writer.join();

    EXPECT_FALSE(fs::exists(path)) << "the removal passed over the file of a slot being entered";
    fs::remove_all(folder);
}

// Every slot taken: a replacement says why at its start and makes nothing,
// named or not; once one slot is free again, it goes through.
TEST_F(NewFileRegistryTest, AFullTableRefusesAReplacementAtItsStart)
{
    const fs::path folder = TestPaths::makeTempDir("registry-full");
    const fs::path target = folder / "slot.sav";
    TestFiles::writeText(target, "old");
    int last = -1;
    for (int slot = 0; (slot = reserve()) >= 0;) last = slot;
    ASSERT_GE(last, Registry::kSlots - 1);
    for (const auto kind : {Platform::CFileReplacement::ENewFile::Named,
                            Platform::CFileReplacement::ENewFile::UnnamedWherePossible}) {
        Platform::CFileReplacement replacement(target, {.newFile = kind});
        EXPECT_FALSE(replacement.IsOpen());
        EXPECT_EQ(replacement.CreationFailure(), "too many new files are open at once");
        EXPECT_EQ(replacement.Commit(), "too many new files are open at once");
        EXPECT_EQ(TestFiles::namesIn(folder), std::set<std::string>{"slot.sav"});
    }
    Registry::Release(last);
    EXPECT_EQ(Platform::replaceFileContents(target, "new", 3), "");
    EXPECT_EQ(TestFiles::readText(target), "new");
    EXPECT_EQ(TestFiles::namesIn(folder), std::set<std::string>{"slot.sav"});
    fs::remove_all(folder);
}

// A replacement that failed at its start, or ended, gives its slot back: a
// run of more replacements than there are slots goes through.
TEST_F(NewFileRegistryTest, EveryReplacementGivesItsSlotBack)
{
    const fs::path folder = TestPaths::makeTempDir("registry-back");
    fs::create_directories(folder / "folder.sav");
    for (int round = 0; round < Registry::kSlots + 10; ++round) {
        {
            Platform::CFileReplacement refused(folder / "folder.sav");  // not a regular file
            ASSERT_FALSE(refused.IsOpen());
        }
        Platform::CFileReplacement abandoned(folder / "a.sav",
                                             {.newFile = Platform::CFileReplacement::ENewFile::Named});
        ASSERT_TRUE(abandoned.IsOpen()) << round << ": " << abandoned.CreationFailure();
        abandoned.Abandon();
        ASSERT_EQ(Platform::replaceFileContents(folder / "b.sav", "b", 1), "") << round;
    }
    EXPECT_EQ(TestFiles::namesIn(folder), (std::set<std::string>{"b.sav", "folder.sav"}));
    fs::remove_all(folder);
}

}  // namespace
