// Archives mounted in the core's file system: entries open by name like plain
// files, later mounts win name clashes, and mounting reports the reader's codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ArchiveTestArchive.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "Vurne/Archive/Aes.h"
#include "Vurne/Archive/CArchiveWriter.h"
#include "Vurne/FileSystemFactory.h"
#include "Vurne/IFileSystem.h"

using namespace Vurne;
using ArchiveTest::Bytes;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kBlock = kArchiveBlockSize;
// Mount takes the key length by address, so it needs a named object rather than a literal.
const uint32_t kKeyLength = 32;

// Each test gets its own temporary folder and its own file system object, so mounts from one test
// are not seen by the next.
class ArchiveFileSystem : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir = TestPaths::makeTempDir("archive-fs");
        // Sets the AES path afresh, whatever an earlier test left in the shared switch.
        useAesInstructions = cpuReportsAesInstructions();
        m_fileSystem = CreatePlainFileSystem();
        ASSERT_NE(m_fileSystem, nullptr);
    }
    void TearDown() override
    {
        // The file system is released before the folder that holds its archives is deleted.
        SafeRelease(m_fileSystem);
        fs::remove_all(m_dir);
    }

    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    // Builds an archive with the real writer under the test key. The map hands the entries over in
    // name order, not in the order a test lists them. An ASSERT in here leaves only this helper:
    // the failure is recorded, but the calling test goes on.
    void pack(const std::string& archive, const std::map<std::string, Bytes>& entries)
    {
        CArchiveWriter writer(m_key);
        std::string error;
        for (const auto& [name, contents] : entries)
            ASSERT_TRUE(writer.addData(name, contents, error)) << error;
        ASSERT_TRUE(writer.write(path(archive), error)) << error;
    }

    int mount(const std::string& archive)
    {
        return m_fileSystem->Mount(archive.c_str(), m_key.data(), &kKeyLength);
    }

    // The file's bytes through Load, or nothing when it cannot be opened.
    std::optional<Bytes> load(const std::string& name)
    {
        IFile* file = m_fileSystem->Open(name.c_str(), 0, 0, 0);
        if (!file) return std::nullopt;
        const uint32_t size = file->Load();
        Bytes out;
        // An empty file and a failed load both report size 0 and end up as empty Bytes, while a
        // file that cannot be opened gives nullopt. The data pointer is not touched for size 0, as
        // it can be null then.
        if (size > 0) {
            // Looks at the byte just past the reported size: the loaded buffer has to be one byte
            // longer than the file, so that text can be used as a zero-terminated string.
            EXPECT_EQ(file->GetLoadData()[size], 0) << "loaded bytes end with a zero byte";
            // Copied out before Release, since the buffer belongs to the file object.
            out.assign(file->GetLoadData(), file->GetLoadData() + size);
        }
        file->Release();
        return out;
    }

    fs::path m_dir;
    IFileSystem* m_fileSystem = nullptr;
    const ArchiveKey m_key = developmentArchiveKey();
};

// Three full blocks and a fourth of 4321 bytes: 3 * 131072 + 4321 = 397537 bytes.
const Bytes kText = ArchiveTest::text(3 * kBlock + 4321, 11);
// Bytes that do not shrink, in one full block and a second one of 77 bytes.
const Bytes kNoise = ArchiveTest::noise(kBlock + 77, 13);

}  // namespace

TEST_F(ArchiveFileSystem, PackedEntriesReadBackByteIdentical)
{
    const std::map<std::string, Bytes> entries = {
        {"script/main.nut", kText},                                    // compressed blocks
        {"cg/noise.bin", kNoise},                                      // raw blocks
        {"setting.ini", Bytes(kText.begin(), kText.begin() + 500)},    // one block, read whole
        {"cg/small.bin", Bytes(kNoise.begin(), kNoise.begin() + 33)},  // one raw block
        {"empty.txt", {}},
    };
    pack("data.npk", entries);
    ASSERT_EQ(mount(path("data.npk")), 0);
    EXPECT_EQ(m_fileSystem->IsMounted(path("data.npk").c_str()), 1);
    for (const auto& [name, contents] : entries) {
        SCOPED_TRACE(name);
        EXPECT_EQ(load(name), contents);
        // In uneven reads, as a streaming reader would.
        IFile* file = m_fileSystem->Open(name.c_str(), 0, 0, 0);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->GetFileSize(), contents.size());
        Bytes read;
        // 70001 is also the largest value that the piece formula below can reach, so a read cannot
        // overrun the buffer.
        uint8_t buffer[70001];
        // The pieces grow as 1, 8, 57, 400, 2801, 19608, 67256 and then wrap, so reads begin at
        // odd places and some of them cross a block boundary.
        for (uint32_t piece = 1;; piece = piece * 7 % 70001 + 1) {
            const uint32_t got = file->Read(buffer, piece);
            read.insert(read.end(), buffer, buffer + got);
            // A short read marks the end. If the size is used up exactly by a full piece, one more
            // read returns 0 and ends the loop; for the empty entry that is the first read.
            if (got < piece) break;
        }
        EXPECT_EQ(read, contents);
        // Archive entries are read-only: a write reports 0 bytes.
        EXPECT_EQ(file->Write(buffer, 10), 0u);
        file->Release();
    }
    // Names are looked up with their ASCII letters lowered, as the game asks for them.
    EXPECT_EQ(load("Script/Main.nut"), kText);
    EXPECT_EQ(load("SETTING.INI"), Bytes(kText.begin(), kText.begin() + 500));
}

TEST_F(ArchiveFileSystem, EntryPositionsBehaveLikeAPlainFile)
{
    // One entry of several blocks and one that fits a single block, because the two are stored
    // differently and must still show the same position rules. The small one is a prefix of kText,
    // so the same expected bytes serve both.
    pack("data.npk", {{"text", kText}, {"small", Bytes(kText.begin(), kText.begin() + 100)}});
    ASSERT_EQ(mount(path("data.npk")), 0);
    for (const char* name : {"text", "small"}) {
        SCOPED_TRACE(name);
        IFile* file = m_fileSystem->Open(name, 0, 0, 0);
        ASSERT_NE(file, nullptr);
        const uint32_t size = file->GetFileSize();
        uint8_t buffer[10];
        // A negative offset steps back from the end: size 100 gives position 90. The reader's own
        // seekArchiveEntry takes the opposite sign, a positive distance back from the end.
        ASSERT_EQ(file->SeekEnd(-10), 0);
        EXPECT_EQ(file->GetFilePosition(), size - 10);
        ASSERT_EQ(file->Read(buffer, 10), 10u);
        EXPECT_EQ(Bytes(buffer, buffer + 10), Bytes(kText.begin() + size - 10, kText.begin() + size));
        EXPECT_EQ(file->Read(buffer, 10), 0u) << "nothing after the end";
        // The read above left the position at the end, so this lands on size - 20, which is 80 for
        // the small entry.
        EXPECT_EQ(file->Seek(-20), 0);
        EXPECT_EQ(file->GetFilePosition(), size - 20);
        EXPECT_LT(file->SeekStart(size + 1), 0);
        EXPECT_EQ(file->GetFilePosition(), size - 20) << "a failed seek keeps the position";
        EXPECT_LT(file->SeekEnd(1), 0);
        // From size - 20 this would land on -20, before the start, and is refused.
        EXPECT_LT(file->Seek(-static_cast<int32_t>(size)), 0);
        ASSERT_EQ(file->SeekStart(5), 0);
        ASSERT_EQ(file->Read(buffer, 3), 3u);
        EXPECT_EQ(Bytes(buffer, buffer + 3), Bytes(kText.begin() + 5, kText.begin() + 8));
        // Close ends access to the entry but not the object, which can still be called and still
        // needs its Release.
        file->Close();
        EXPECT_EQ(file->IsOpened(), 0);
        EXPECT_EQ(file->Read(buffer, 3), 0u);
        file->Release();
    }
}

TEST_F(ArchiveFileSystem, LaterMountsWinAndMountOrderIsKept)
{
    pack("base.npk", {{"a.txt", Bytes{'b', 'a', 's', 'e'}}, {"only-base.txt", Bytes{'1'}}});
    pack("patch.npk", {{"a.txt", Bytes{'p', 'a', 't', 'c', 'h'}}});
    std::ofstream(m_dir / "only-base.txt") << "plain";
    ASSERT_EQ(mount(path("base.npk")), 0);
    ASSERT_EQ(mount(path("patch.npk")), 0);
    EXPECT_EQ(load("a.txt"), (Bytes{'p', 'a', 't', 'c', 'h'}));
    EXPECT_EQ(load("only-base.txt"), Bytes{'1'}) << "archives come before plain files";
    // Taking the patch away uncovers the entry of the same name in the archive mounted before it.
    EXPECT_EQ(m_fileSystem->Unmount(path("patch.npk").c_str()), 0);
    EXPECT_EQ(load("a.txt"), (Bytes{'b', 'a', 's', 'e'}));
    ASSERT_EQ(mount(path("patch.npk")), 0);  // mounted again, it is the latest once more
    EXPECT_EQ(load("a.txt"), (Bytes{'p', 'a', 't', 'c', 'h'}));
    EXPECT_LT(m_fileSystem->Unmount(path("missing.npk").c_str()), 0);
}

TEST_F(ArchiveFileSystem, MountReportsTheReadersCodes)
{
    // The codes tell the cases apart: -1 the file cannot be opened, -2 the name is already
    // mounted, -3 the contents are not a readable archive for this key, -8 the file ends too
    // early. The junk file is long enough for its first bytes to be read and rejected, the short
    // one is not.
    pack("data.npk", {{"a", Bytes{1}}});
    std::ofstream(m_dir / "junk.npk") << "this is not an archive, only some text long enough";
    std::ofstream(m_dir / "short.npk") << "NPK3";
    EXPECT_EQ(mount(path("missing.npk")), -1);
    EXPECT_EQ(mount(path("junk.npk")), -3);
    EXPECT_EQ(mount(path("short.npk")), -8);
    ASSERT_EQ(mount(path("data.npk")), 0);
    EXPECT_EQ(mount(path("data.npk")), -2);
    const ArchiveKey other{};
    // The file does not exist yet, so the result is -1. Once the copy below is in place the same
    // call gets as far as the contents and gives -3.
    EXPECT_EQ(m_fileSystem->Mount(path("data2.npk").c_str(), other.data(), &kKeyLength), -1);
    fs::copy_file(m_dir / "data.npk", m_dir / "data2.npk");
    EXPECT_EQ(m_fileSystem->Mount(path("data2.npk").c_str(), other.data(), &kKeyLength), -3) << "another key";
    for (const char* name : {"junk.npk", "short.npk", "missing.npk", "data2.npk"})
        EXPECT_EQ(m_fileSystem->IsMounted(path(name).c_str()), 0) << name;
}

TEST_F(ArchiveFileSystem, LowerCasedPatchNameFindsTheFileOnDisk)
{
    fs::create_directories(m_dir / "patch");
    // The name on disk has capitals and the mount below asks in lower case, so on a file system
    // that tells case apart the exact path does not exist. The archive is then known as mounted
    // under the name that was asked for.
    pack("patch/Patch_B.npk", {{"b.txt", Bytes{'b'}}});
    const std::string asked = path("patch/patch_b.npk");
    ASSERT_EQ(mount(asked), 0);
    EXPECT_EQ(m_fileSystem->IsMounted(asked.c_str()), 1);
    EXPECT_EQ(load("b.txt"), Bytes{'b'});
}

TEST_F(ArchiveFileSystem, FileLeftOpenAfterUnmountReadsNothing)
{
    pack("data.npk", {{"text", kText}});
    ASSERT_EQ(mount(path("data.npk")), 0);
    IFile* file = m_fileSystem->Open("text", 0, 0, 0);
    ASSERT_NE(file, nullptr);
    // The open file outlives its archive: reads and loads then give 0 bytes instead of failing
    // hard, and the object must still be released.
    ASSERT_EQ(m_fileSystem->Unmount(path("data.npk").c_str()), 0);
    uint8_t buffer[16];
    EXPECT_EQ(file->Read(buffer, sizeof(buffer)), 0u);
    EXPECT_EQ(file->Load(), 0u);
    file->Release();
    EXPECT_EQ(load("text"), std::nullopt);
}

TEST_F(ArchiveFileSystem, SingleBlockEntryLargerThanABlockIsRefused)
{
    // The writer never puts more than one 128 KiB block in an entry read
    // whole; a larger claim is bounded like a block's and reads nothing,
    // so a damaged index cannot make the reader size a huge buffer.
    ArchiveTest::SArchive archive;
    // Puts all 397537 bytes of kText into one block, about three times the block size. Mount and
    // Open still succeed; the limit takes effect on Load and Read.
    archive.entries.push_back(ArchiveTest::wholeEntry("big.txt", kText, true));
    TestFiles::writeBytes(path("big.npk"), archive.build());
    ASSERT_EQ(mount(path("big.npk")), 0);
    IFile* file = m_fileSystem->Open("big.txt", 0, 0, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Load(), 0u);
    uint8_t buffer[8];
    EXPECT_EQ(file->Read(buffer, 8), 0u);
    file->Release();
}

TEST_F(ArchiveFileSystem, SizeNotBackedByTheBlocksReadsNothing)
{
    // The size comes from the archive; a claim that the block records do not back sizes no buffer.
    ArchiveTest::SArchive archive;
    archive.entries.push_back(ArchiveTest::wholeEntry("whole", Bytes(100, 'w'), false));
    // The claim of nearly 4 GiB stands against 100 stored bytes here, and against two blocks with
    // 131082 bytes in the other entry.
    archive.entries.back().size = 0xFFFFFFF0;
    archive.entries.push_back(ArchiveTest::blockEntry("blocks", Bytes(kBlock + 10, 'b'), true));
    archive.entries.back().size = 0xFFFFFFF0;
    TestFiles::writeBytes(path("claims.npk"), archive.build());
    ASSERT_EQ(mount(path("claims.npk")), 0);
    for (const char* name : {"whole", "blocks"}) {
        SCOPED_TRACE(name);
        IFile* file = m_fileSystem->Open(name, 0, 0, 0);
        ASSERT_NE(file, nullptr);
        // Opening does not check the claim, loading does: it returns 0 and leaves no buffer, so a
        // caller has to test the size before using the pointer.
        EXPECT_EQ(file->Load(), 0u);
        EXPECT_EQ(file->GetLoadData(), nullptr);
        file->Release();
    }
}
