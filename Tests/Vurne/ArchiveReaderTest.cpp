// The archive reader: lookup, handles, blocks, requests, and refusal of
// malformed archives with the reader's own result codes.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>

#include "ArchiveTestArchive.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "Vurne/Archive/Aes.h"
#include "Vurne/Archive/ArchiveReader.h"
#include "Vurne/Archive/CArchiveList.h"

using namespace Vurne;
using ArchiveTest::Bytes;

namespace {

constexpr uint32_t kBlock = kArchiveBlockSize;

// Holds one archive list per test and keeps track of the handles that open() returns, so a test
// can stop at any ASSERT without closing them itself.
class ArchiveReader : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir = TestPaths::makeTempDir("archive");
        // Some tests flip this shared switch and do not restore it; each test of this fixture
        // therefore starts by setting it.
        useAesInstructions = cpuReportsAesInstructions();
    }
    void TearDown() override
    {
        // The handle is taken by reference because closing sets the pointer to null. A null handle
        // is ignored, so entries that a test already closed through this vector do no harm.
        for (SArchiveHandle*& handle : m_handles) closeArchiveEntry(handle);
        m_list.closeAllArchives();
        std::filesystem::remove_all(m_dir);
    }

    std::string write(const Bytes& bytes, const std::string& name = "test.npk")
    {
        const std::string path = (m_dir / name).string();
        TestFiles::writeBytes(path, bytes);
        return path;
    }
    std::string write(const ArchiveTest::SArchive& archive, const std::string& name = "test.npk")
    {
        return write(archive.build(), name);
    }

    int mount(const std::string& path) { return m_list.mountArchive(path, m_key); }

    // Gives null after recording a failure when the entry does not open. Tests use the result
    // directly, so it is meant for names that must exist.
    SArchiveHandle* open(const std::string& name)
    {
        SArchiveHandle* handle = nullptr;
        EXPECT_EQ(m_list.openArchiveEntry(name, &handle), kArchiveOk) << name;
        if (handle) m_handles.push_back(handle);
        return handle;
    }

    // Reads from `from` to the entry's end through the handle; `result` gets the code.
    static Bytes readFrom(SArchiveHandle* handle, uint32_t from, int& result)
    {
        // The min keeps the subtraction from wrapping: a start past the end gives an empty buffer,
        // and the seek below then reports the error.
        Bytes out(handle->entry->size - std::min(from, handle->entry->size));
        result = seekArchiveEntry(handle, from, kArchiveSeekStart);
        if (result != kArchiveOk) return {};
        result = readArchiveEntry(handle, out.data(), static_cast<uint32_t>(out.size()));
        // The position moves only over delivered bytes, so this cuts the buffer to what really
        // arrived, also after a read that failed part way.
        out.resize(static_cast<size_t>(handle->position - from));
        return out;
    }
    static Bytes readAll(SArchiveHandle* handle)
    {
        int result = -1;
        Bytes out = readFrom(handle, 0, result);
        EXPECT_EQ(result, kArchiveOk);
        return out;
    }
    static Bytes readWhole(SArchiveHandle* handle, int& result)
    {
        // The buffer has the entry's full size and is returned in any case, so its bytes mean
        // something only when the result is kArchiveOk.
        Bytes out(handle->entry->size);
        result = readArchiveEntryWhole(handle->archive.get(), handle->entry, &handle->file, out.data(),
                                       static_cast<uint32_t>(out.size()));
        return out;
    }

    std::filesystem::path m_dir;
    CArchiveList m_list;
    std::vector<SArchiveHandle*> m_handles;
    const ArchiveKey m_key = developmentArchiveKey();
};

// Two full blocks and a third of 777 bytes, 262921 in all.
const Bytes kText = ArchiveTest::text(2 * kBlock + 777, 3);
// One full block and a second of 4321 bytes, which does not shrink and is stored raw.
const Bytes kNoise = ArchiveTest::noise(kBlock + 4321, 5);
const Bytes kSmall = ArchiveTest::text(3000, 7);

// Covers the storage forms: several compressed blocks, several raw blocks, a single compressed
// block, a single raw block and an entry without data. Entries made by blockEntry are read block
// by block, those made by wholeEntry can also be read in one call.
ArchiveTest::SArchive everyKindOfEntry()
{
    ArchiveTest::SArchive archive;
    archive.entries.push_back(ArchiveTest::blockEntry("multi.txt", kText, true));
    archive.entries.push_back(
        ArchiveTest::blockEntry("noise.bin", kNoise, false));  // compressed size = decoded size
    archive.entries.push_back(ArchiveTest::wholeEntry("single.txt", kSmall, true));
    archive.entries.push_back(
        ArchiveTest::wholeEntry("raw.bin", Bytes(kNoise.begin(), kNoise.begin() + 99), false));
    archive.entries.push_back(ArchiveTest::wholeEntry("empty", {}, false));
    return archive;
}

uint32_t indexSizeOf(const Bytes& file)
{
    // Reads the index size from bytes 28 to 31 of the header, lowest byte first. The last byte is
    // widened before its shift so that a high value does not overflow a signed int.
    return file[28] | file[29] << 8 | file[30] << 16 | uint32_t(file[31]) << 24;
}

}  // namespace

TEST_F(ArchiveReader, ReadsEveryKindOfEntry)
{
    const Bytes file = everyKindOfEntry().build();
    // CBC works on whole 16-byte units and leaves the rest as it is. With an index size divisible
    // by 16 the test would still pass but no longer cover that unenciphered tail.
    ASSERT_NE(indexSizeOf(file) % 16, 0u) << "the fixture must have an index with a plain tail";
    ASSERT_EQ(mount(write(file)), kArchiveOk);
    EXPECT_EQ(readAll(open("multi.txt")), kText);
    EXPECT_EQ(readAll(open("noise.bin")), kNoise);
    EXPECT_EQ(readAll(open("single.txt")), kSmall);
    EXPECT_EQ(readAll(open("empty")), Bytes());
    int result = -1;
    EXPECT_EQ(readWhole(open("single.txt"), result), kSmall);
    EXPECT_EQ(result, kArchiveOk);
    EXPECT_EQ(readWhole(open("raw.bin"), result), Bytes(kNoise.begin(), kNoise.begin() + 99));
    EXPECT_EQ(result, kArchiveOk);
    EXPECT_EQ(readWhole(open("empty"), result), Bytes());
    EXPECT_EQ(result, kArchiveOk);
}

TEST_F(ArchiveReader, BothAesPathsReadTheSameArchive)
{
    if (!cpuReportsAesInstructions()) GTEST_SKIP() << "no AES instructions on this processor";
    ASSERT_EQ(mount(write(everyKindOfEntry())), kArchiveOk);
    // The archive was mounted on the default path, so its index is already deciphered; the switch
    // now affects the reading of blocks.
    useAesInstructions = false;
    EXPECT_EQ(readAll(open("multi.txt")), kText);
    useAesInstructions = true;
    EXPECT_EQ(readAll(open("multi.txt")), kText);
}

TEST_F(ArchiveReader, LookupLowersAsciiLettersOnly)
{
    ArchiveTest::SArchive archive;
    // The literal is split after \xC3 because a hexadecimal escape takes in all following hex
    // digits, and the letter A would become part of it.
    for (const char* name : {"setting.ini", "Upper.txt", "\xC3\x84/b.txt",
                             "\xC3"
                             "A/c.txt",
                             "dir\\x.txt"})
        archive.entries.push_back(ArchiveTest::wholeEntry(name, kSmall, false));
    ASSERT_EQ(mount(write(archive)), kArchiveOk);
    struct SLookup {
        const char* asked;
        const char* found;  // null: not found
    };
    // Only the asked name is changed, the stored one is compared as it is. A byte from the lead
    // range of a multi-byte character protects the byte after it: C3 followed by "A" stays and
    // matches the stored name, C3 followed by "a" stays too and finds nothing.
    const SLookup lookups[] = {
        {"Setting.ini", "setting.ini"},
        {"SETTING.INI", "setting.ini"},
        {"Upper.txt", nullptr},  // a stored capital letter can never be asked for
        {"upper.txt", nullptr},
        {"\xC3\x84/B.txt", "\xC3\x84/b.txt"},  // the UTF-8 letter stays, the ASCII letters are lowered
        {"\xC3"
         "A/C.txt",
         "\xC3"
         "A/c.txt"},  // the byte after a lead byte is skipped unchanged
        {"\xC3"
         "a/c.txt",
         nullptr},
        {"dir/x.txt", nullptr},  // separators are part of the name
        {"DIR\\X.TXT", "dir\\x.txt"},
    };
    for (const SLookup& lookup : lookups) {
        SCOPED_TRACE(lookup.asked);
        SArchiveHandle* handle = nullptr;
        const int result = m_list.openArchiveEntry(lookup.asked, &handle);
        if (lookup.found) {
            ASSERT_EQ(result, kArchiveOk);
            EXPECT_EQ(handle->entry->name, lookup.found);
            // Closed here because this handle was not opened through open() and is unknown to
            // TearDown.
            closeArchiveEntry(handle);
        } else {
            EXPECT_EQ(result, kArchiveNotFound);
        }
    }
}

TEST_F(ArchiveReader, NamesMustFitTheNameBuffer)
{
    ArchiveTest::SArchive archive;
    // 259 bytes and a terminating zero fill a buffer of 260. One byte more must be refused as not
    // found and not be cut short, since a shortened name would match this very entry.
    const std::string longest(259, 'n');
    archive.entries.push_back(ArchiveTest::wholeEntry(longest, kSmall, false));
    ASSERT_EQ(mount(write(archive)), kArchiveOk);
    EXPECT_NE(open(longest), nullptr);
    SArchiveHandle* handle = nullptr;
    EXPECT_EQ(m_list.openArchiveEntry(longest + "n", &handle), kArchiveNotFound);
    EXPECT_EQ(m_list.openArchiveEntry(std::string(5000, 'N'), &handle), kArchiveNotFound);
}

TEST_F(ArchiveReader, SecondMountOfTheSameNameIsRefusedWithoutOpeningTheFile)
{
    const std::string path = write(everyKindOfEntry());
    ASSERT_EQ(mount(path), kArchiveOk);
    // With the file gone, opening it would give kArchiveCannotOpen. The other code below proves
    // that the name is compared with the mounted ones first.
    std::filesystem::remove(path);
    EXPECT_EQ(mount(path), kArchiveAlreadyMounted);
    EXPECT_EQ(m_list.archives().size(), 1u);
}

TEST_F(ArchiveReader, MissingFileCannotBeOpened)
{
    EXPECT_EQ(mount((m_dir / "missing.npk").string()), kArchiveCannotOpen);
    EXPECT_EQ(mount(m_dir.string()), kArchiveCannotOpen);  // a folder is not an archive file
    EXPECT_TRUE(m_list.archives().empty());
}

TEST_F(ArchiveReader, SeekRules)
{
    ASSERT_EQ(mount(write(everyKindOfEntry())), kArchiveOk);
    SArchiveHandle* handle = open("multi.txt");
    const int64_t size = handle->entry->size;
    struct SSeek {
        const char* name;
        int64_t from, offset;
        int origin, result;
        int64_t position;  // after the seek
    };
    // From the end, the offset counts backwards: the full size leads to 0 and a negative value
    // would go past the end, so it is refused. A refused seek leaves the position alone. INT64_MAX
    // from position 50 would overflow a plain addition, so the range check must not depend on the
    // sum.
    const SSeek seeks[] = {
        {"start", 5, 100, kArchiveSeekStart, kArchiveOk, 100},
        {"start_at_size", 5, size, kArchiveSeekStart, kArchiveOk, size},
        {"start_beyond_size", 5, size + 1, kArchiveSeekStart, kArchiveOutOfRange, 5},
        {"start_negative", 5, -1, kArchiveSeekStart, kArchiveOutOfRange, 5},
        {"current_back", 50, -20, kArchiveSeekCurrent, kArchiveOk, 30},
        {"current_before_start", 50, -51, kArchiveSeekCurrent, kArchiveOutOfRange, 50},
        {"current_overflow", 50, INT64_MAX, kArchiveSeekCurrent, kArchiveOutOfRange, 50},
        {"end_zero", 5, 0, kArchiveSeekEnd, kArchiveOk, size},
        {"end_whole", 5, size, kArchiveSeekEnd, kArchiveOk, 0},
        {"end_beyond", 5, size + 1, kArchiveSeekEnd, kArchiveOutOfRange, 5},
        {"end_negative", 5, -1, kArchiveSeekEnd, kArchiveOutOfRange, 5},
        {"bad_origin", 5, 0, 3, kArchiveInvalidArgument, 5},
    };
    for (const SSeek& seek : seeks) {
        SCOPED_TRACE(seek.name);
        // Sets the position directly, so each row is independent of the one before it.
        handle->position = seek.from;
        EXPECT_EQ(seekArchiveEntry(handle, seek.offset, seek.origin), seek.result);
        EXPECT_EQ(handle->position, seek.position);
    }
    EXPECT_EQ(seekArchiveEntry(nullptr, 0, kArchiveSeekStart), kArchiveInvalidArgument);
}

TEST_F(ArchiveReader, ReadAtTheEnd)
{
    ArchiveTest::SArchive archive;
    archive.entries.push_back(
        ArchiveTest::blockEntry("partial", Bytes(kText.begin(), kText.begin() + kBlock + 10), true));
    archive.entries.push_back(
        ArchiveTest::blockEntry("exact", Bytes(kText.begin(), kText.begin() + kBlock), true));
    ASSERT_EQ(mount(write(archive)), kArchiveOk);
    uint8_t buffer[16];
    // The last block exists and holds nothing more: success with nothing delivered.
    SArchiveHandle* partial = open("partial");
    // Position 131082 divided by the block size of 131072 gives block 1, which exists and holds 10
    // bytes, none of them after this position.
    ASSERT_EQ(seekArchiveEntry(partial, 0, kArchiveSeekEnd), kArchiveOk);
    EXPECT_EQ(readArchiveEntry(partial, buffer, sizeof(buffer)), kArchiveOk);
    EXPECT_EQ(partial->position, kBlock + 10);
    // At a multiple of the block size the position's block does not exist.
    SArchiveHandle* exact = open("exact");
    // Here 131072 / 131072 also gives block 1, but the entry has only block 0. A caller that reads
    // up to the end must therefore expect either code, depending on the size.
    ASSERT_EQ(seekArchiveEntry(exact, 0, kArchiveSeekEnd), kArchiveOk);
    EXPECT_EQ(readArchiveEntry(exact, buffer, sizeof(buffer)), kArchiveOutOfRange);
    // A read past the end delivers the bytes up to the end.
    ASSERT_EQ(seekArchiveEntry(partial, 4, kArchiveSeekEnd), kArchiveOk);
    EXPECT_EQ(readArchiveEntry(partial, buffer, sizeof(buffer)), kArchiveOk);
    EXPECT_EQ(partial->position, kBlock + 10);
    EXPECT_EQ(Bytes(buffer, buffer + 4), Bytes(kText.begin() + kBlock + 6, kText.begin() + kBlock + 10));
}

TEST_F(ArchiveReader, ReadWritesNothingPastWhatItDelivers)
{
    // Whole blocks go straight to the destination; a padded last block must not spill its padding.
    ASSERT_EQ(mount(write(everyKindOfEntry())), kArchiveOk);
    for (const char* name : {"noise.bin", "raw.bin", "multi.txt"}) {
        SCOPED_TRACE(name);
        SArchiveHandle* handle = open(name);
        const uint32_t size = handle->entry->size;
        // Adds 64 marker bytes after the entry and offers the whole buffer to the reader. The last
        // block of noise.bin has 4321 bytes but takes 4336 in 16-byte cipher units, so a careless
        // direct read would write 15 bytes into the markers.
        Bytes out(size + 64, 0xCD);
        ASSERT_EQ(readArchiveEntry(handle, out.data(), static_cast<uint32_t>(out.size())), kArchiveOk);
        EXPECT_EQ(handle->position, size);
        EXPECT_EQ(Bytes(out.begin() + size, out.end()), Bytes(64, 0xCD));
    }
}

TEST_F(ArchiveReader, ReadAcrossABlockBoundary)
{
    ASSERT_EQ(mount(write(everyKindOfEntry())), kArchiveOk);
    SArchiveHandle* handle = open("multi.txt");
    uint8_t buffer[10];
    // Starting two bytes before the boundary, the 10 bytes are 2 from the end of block 0 and 8
    // from the start of block 1.
    ASSERT_EQ(seekArchiveEntry(handle, kBlock - 2, kArchiveSeekStart), kArchiveOk);
    ASSERT_EQ(readArchiveEntry(handle, buffer, 10), kArchiveOk);
    EXPECT_EQ(Bytes(buffer, buffer + 10), Bytes(kText.begin() + kBlock - 2, kText.begin() + kBlock + 8));
    EXPECT_EQ(handle->position, kBlock + 8);
    // Block 2 read first, on its own chain from the header IV.
    SArchiveHandle* other = open("multi.txt");
    ASSERT_EQ(seekArchiveEntry(other, 2 * kBlock, kArchiveSeekStart), kArchiveOk);
    ASSERT_EQ(readArchiveEntry(other, buffer, 10), kArchiveOk);
    EXPECT_EQ(Bytes(buffer, buffer + 10), Bytes(kText.begin() + 2 * kBlock, kText.begin() + 2 * kBlock + 10));
}

TEST_F(ArchiveReader, OnlyTheCurrentSlotIsReused)
{
    // Raw blocks, so that block 0's stored bytes can be replaced in the file.
    ArchiveTest::SArchive archive;
    archive.entries.push_back(ArchiveTest::blockEntry("raw", kNoise, false));
    const std::string path = write(archive);
    ASSERT_EQ(mount(path), kArchiveOk);
    SArchiveHandle* handle = open("raw");
    // The block record gives the place in the archive file, where the helper below overwrites the
    // stored bytes.
    const uint64_t block0 = handle->entry->blocks[0].offset;
    // Enciphers a run of one value with the archive's key and IV. Each block starts its own chain
    // from that IV, so block 0 can be replaced without touching any other. The stored size is
    // kept, so nothing moves in the file, and the stream closes on return, which writes the bytes
    // out before the next read.
    auto replaceBlock0 = [&](uint8_t value) {
        Bytes stored(handle->entry->blocks[0].storedSize, value);
        aesCbcEncrypt(m_key.data(), archive.iv, stored.data(), stored.size());
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(block0));
        file.write(reinterpret_cast<const char*>(stored.data()), static_cast<std::streamsize>(stored.size()));
    };
    uint8_t byte = 0;
    ASSERT_EQ(readArchiveEntry(handle, &byte, 1), kArchiveOk);
    EXPECT_EQ(byte, kNoise[0]);
    replaceBlock0(0x11);
    ASSERT_EQ(readArchiveEntry(handle, &byte, 1), kArchiveOk);  // block 0 is the current slot: no file read
    // The file already holds 0x11 here, so getting the old byte at position 1 shows that it came
    // from memory.
    EXPECT_EQ(byte, kNoise[1]);
    // Makes block 1 the current one. Going back to block 0 afterwards has to read the file again,
    // even if the other slot still holds its old bytes.
    ASSERT_EQ(seekArchiveEntry(handle, kBlock, kArchiveSeekStart), kArchiveOk);
    ASSERT_EQ(readArchiveEntry(handle, &byte, 1), kArchiveOk);  // block 1 into the other slot
    ASSERT_EQ(seekArchiveEntry(handle, 2, kArchiveSeekStart), kArchiveOk);
    ASSERT_EQ(readArchiveEntry(handle, &byte, 1), kArchiveOk);  // block 0 again: read from the file
    EXPECT_EQ(byte, 0x11);
}

TEST_F(ArchiveReader, FailedBlockReadLeavesTheHandleUsable)
{
    ArchiveTest::SArchive archive;
    archive.entries.push_back(ArchiveTest::blockEntry("raw", kNoise, false));
    const Bytes file = archive.build();
    const std::string path = write(file);
    ASSERT_EQ(mount(path), kArchiveOk);
    SArchiveHandle* handle = open("raw");
    // The second block is the last thing in the file, so taking 100 bytes off the end damages it
    // and leaves the index and block 0 whole.
    std::filesystem::resize_file(path, file.size() - 100);  // block 1 cut short
    int result = -1;
    readFrom(handle, kBlock, result);
    EXPECT_EQ(result, kArchiveReadFailed);
    // A failed read delivers nothing and does not move the position, so the same read can be
    // repeated.
    EXPECT_EQ(handle->position, kBlock);
    // Puts the full contents back under the same name. The handle stays open throughout and must
    // not remember the failure or keep a half-filled slot.
    TestFiles::writeBytes(path, file);
    EXPECT_EQ(readFrom(handle, kBlock, result), Bytes(kNoise.begin() + kBlock, kNoise.end()));
    EXPECT_EQ(result, kArchiveOk);
}

TEST_F(ArchiveReader, WholeReadNeedsRoomForTheEntry)
{
    ASSERT_EQ(mount(write(everyKindOfEntry())), kArchiveOk);
    SArchiveHandle* handle = open("single.txt");
    Bytes out(kSmall.size());
    // One byte too little is refused outright; unlike readArchiveEntry, the whole read does not
    // deliver a part.
    EXPECT_EQ(readArchiveEntryWhole(handle->archive.get(), handle->entry, &handle->file, out.data(),
                                    static_cast<uint32_t>(out.size() - 1)),
              kArchiveBufferTooSmall);
    EXPECT_EQ(readArchiveEntryWhole(handle->archive.get(), handle->entry, &handle->file, out.data(),
                                    static_cast<uint32_t>(out.size())),
              kArchiveOk);
    EXPECT_EQ(out, kSmall);
}

TEST_F(ArchiveReader, HandleArguments)
{
    ASSERT_EQ(mount(write(everyKindOfEntry())), kArchiveOk);
    SArchiveHandle* handle = open("empty");
    EXPECT_EQ(m_list.openArchiveEntry("empty", nullptr), kArchiveInvalidArgument);
    // The pointer must be null on entry. Otherwise the call would overwrite a handle that nobody
    // could close any more.
    EXPECT_EQ(m_list.openArchiveEntry("empty", &handle), kArchiveInvalidArgument);  // already holds a handle
    SArchiveHandle* none = nullptr;
    EXPECT_EQ(m_list.openArchiveEntry("missing", &none), kArchiveNotFound);
    EXPECT_EQ(none, nullptr);
    uint8_t byte;
    EXPECT_EQ(readArchiveEntry(nullptr, &byte, 1), kArchiveInvalidArgument);
    closeArchiveEntry(none);  // a null handle is ignored
}

TEST_F(ArchiveReader, HandleLeftOpenPastClosingReadsAsStopped)
{
    ASSERT_EQ(mount(write(everyKindOfEntry())), kArchiveOk);
    SArchiveHandle* blocks = open("multi.txt");
    SArchiveHandle* whole = open("single.txt");
    // Closing the list does not free archives that handles still refer to. Both handles keep a
    // valid archive object, marked as stopped, and TearDown can close them as usual.
    m_list.closeAllArchives();
    uint8_t buffer[4];
    EXPECT_EQ(readArchiveEntry(blocks, buffer, 4), kArchiveStopped);
    int result = -1;
    readWhole(whole, result);
    EXPECT_EQ(result, kArchiveStopped);
    EXPECT_EQ(queueArchiveRequest(blocks, buffer, 4, 0), kArchiveStopped);
    EXPECT_EQ(blocks->archive->key, ArchiveKey{}) << "closing wipes the key";
}

TEST_F(ArchiveReader, ReaderThreadServesQueuedRequests)
{
    ASSERT_EQ(mount(write(everyKindOfEntry())), kArchiveOk);
    SArchiveHandle* blocks = open("multi.txt");
    SArchiveHandle* whole = open("single.txt");
    // The reader thread writes into these buffers after the queue call returns, so they must stay
    // in place until the requests have been waited for.
    Bytes across(5000), all(kSmall.size()), tail(100);
    // Starts 1000 bytes before the boundary, so a single request takes 1000 bytes from block 0 and
    // 4000 from block 1.
    ASSERT_EQ(queueArchiveRequest(blocks, across.data(), 5000, kBlock - 1000), kArchiveOk);
    // Asks for 100 bytes where only 10 are left; the request is accepted and fills just the first
    // 10.
    ASSERT_EQ(queueArchiveRequest(blocks, tail.data(), 100, kText.size() - 10), kArchiveOk);
    ASSERT_EQ(queueArchiveRequest(whole, all.data(), static_cast<uint32_t>(all.size()), 0), kArchiveOk);
    // Waits for the requests of this handle alone. The one on the other handle may still be
    // running.
    waitArchiveRequests(blocks);
    EXPECT_TRUE(blocks->pendingRequests.empty());
    EXPECT_EQ(across, Bytes(kText.begin() + kBlock - 1000, kText.begin() + kBlock + 4000));
    EXPECT_EQ(Bytes(tail.begin(), tail.begin() + 10), Bytes(kText.end() - 10, kText.end()));
    EXPECT_EQ(blocks->position, 0) << "requests do not move the handle";
    // Closing the handle waits for its requests.
    m_handles.erase(std::find(m_handles.begin(), m_handles.end(), whole));
    closeArchiveEntry(whole);
    EXPECT_EQ(all, kSmall);
}

TEST_F(ArchiveReader, ClosingTheArchiveReleasesQueuedRequests)
{
    ASSERT_EQ(mount(write(everyKindOfEntry())), kArchiveOk);
    SArchiveHandle* handle = open("multi.txt");
    Bytes out(kText.size());
    // All 50 requests share one buffer, which is harmless as each would write the same bytes. The
    // number makes it likely that some are still waiting when the archive is closed, so the
    // contents are not checked.
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(queueArchiveRequest(handle, out.data(), static_cast<uint32_t>(out.size()), 0), kArchiveOk);
    m_list.closeAllArchives();
    waitArchiveRequests(handle);  // every request is served or signalled: no hang
    EXPECT_TRUE(handle->pendingRequests.empty());
}

TEST_F(ArchiveReader, MountOrderDecidesNameClashes)
{
    ArchiveTest::SArchive first, second;
    first.entries.push_back(ArchiveTest::wholeEntry("same.txt", Bytes{1}, false));
    second.entries.push_back(ArchiveTest::wholeEntry("same.txt", Bytes{2}, false));
    const std::string firstPath = write(first, "first.npk"), secondPath = write(second, "second.npk");
    ASSERT_EQ(mount(firstPath), kArchiveOk);
    ASSERT_EQ(mount(secondPath), kArchiveOk);
    // Opens, reads and closes within one call, so that no handle is left when the archive is
    // unmounted further down.
    auto firstByte = [&](EArchiveSearch order) {
        SArchiveHandle* handle = nullptr;
        EXPECT_EQ(m_list.openArchiveEntry("same.txt", &handle, order), kArchiveOk);
        uint8_t byte = 0;
        EXPECT_EQ(readArchiveEntry(handle, &byte, 1), kArchiveOk);
        closeArchiveEntry(handle);
        return byte;
    };
    // The same two mounts give either entry, depending on the search order passed in: 1 from the
    // archive mounted first, 2 from the later one.
    EXPECT_EQ(firstByte(EArchiveSearch::firstMountedFirst), 1);
    EXPECT_EQ(firstByte(EArchiveSearch::latestMountedFirst), 2);
    EXPECT_EQ(m_list.unmountArchive(secondPath), kArchiveOk);
    EXPECT_FALSE(m_list.isMounted(secondPath));
    EXPECT_EQ(m_list.unmountArchive(secondPath), kArchiveNotFound);
    EXPECT_EQ(firstByte(EArchiveSearch::latestMountedFirst), 1);
}

TEST_F(ArchiveReader, StartUpSequenceOnTheProcessList)
{
    ArchiveTest::SArchive archive;
    archive.entries.push_back(ArchiveTest::wholeEntry("setting.ini", kSmall, true));
    const std::string path = write(archive, "system.npk");
    // The functions used here work on a list shared by the process and not on m_list, so it is
    // emptied first in case something else has mounted an archive.
    EXPECT_EQ(closeAllArchives(), kArchiveOk);
    ASSERT_EQ(mountArchive(path, m_key), kArchiveOk);
    SArchiveHandle* handle = nullptr;
    ASSERT_EQ(openArchiveEntry("Setting.ini", &handle), kArchiveOk);
    ASSERT_TRUE(handle->archive->running.load());
    // One byte more than the entry, set to zero, gives the text a terminator. The reader is told
    // the entry's size and leaves that byte alone; it is removed before the comparison.
    Bytes text(handle->entry->size + 1, 0);
    EXPECT_EQ(readArchiveEntryWhole(handle->archive.get(), handle->entry, &handle->file, text.data(),
                                    handle->entry->size),
              kArchiveOk);
    closeArchiveEntry(handle);
    EXPECT_EQ(handle, nullptr);
    // The text lies in the caller's buffer, so it stays usable after the archive is gone.
    EXPECT_EQ(closeAllArchives(), kArchiveOk);
    text.pop_back();
    EXPECT_EQ(text, kSmall);
    // The pointer can be used again because closing set it to null; a leftover value would give
    // kArchiveInvalidArgument instead.
    EXPECT_EQ(openArchiveEntry("Setting.ini", &handle), kArchiveNotFound);
}

// --- malformed archives ------------------------------------------------------------

namespace {

// A row alters the archive at one or both of two stages. What `change` sets is laid out and
// enciphered like correct data, so it reaches the checks on the values themselves. `damage` works
// on the finished bytes and is used for cuts. Either may be null.
struct SMalformed {
    const char* name;
    std::function<void(ArchiveTest::SArchive&)> change;  // on the fixture before building
    std::function<void(Bytes&)> damage;                  // on the built file
    int mountResult;
    int readResult;  // reading entry "a" whole (flag 1) or from `readFrom` on (flag 0)
    // Used by the row whose block 0 holds 100 bytes: position 1000 still belongs to that block but
    // lies behind its data.
    uint32_t readFrom = 0;
};

ArchiveTest::SEntry& entryA(ArchiveTest::SArchive& archive)
{
    // Entry "a" must stay the last one: the table reaches it through back(), even after a row has
    // renamed it.
    return archive.entries.back();
}

ArchiveTest::SArchive malformedBase()
{
    ArchiveTest::SArchive archive;
    archive.entries.push_back(ArchiveTest::wholeEntry("b", kSmall, false));
    archive.entries.push_back(ArchiveTest::blockEntry("a", kText, true));  // its blocks end the file
    return archive;
}

void makeWhole(ArchiveTest::SArchive& archive, const Bytes& data, bool compressed)
{
    // Replaces the block entry in its place, so the order of entries and the position at the end
    // of the file are kept.
    entryA(archive) = ArchiveTest::wholeEntry("a", data, compressed);
}

// Mounting checks the header and the index; block records are checked when they are read, so rows
// with bad blocks mount well and fail later. A file that ends too early gives kArchiveReadFailed,
// contents that contradict themselves give kArchiveNotReadable or, for a block, kArchiveBadBlock.
// Where the mount fails, the read result of 0 is not looked at.
const SMalformed kMalformed[] = {
    {"intact", nullptr, nullptr, kArchiveOk, kArchiveOk},
    {"wrong_magic", [](auto& a) { a.magic = "NPK2"; }, nullptr, kArchiveNotReadable, 0},
    {"version_2", [](auto& a) { a.version = 2; }, nullptr, kArchiveNotReadable, 0},
    {"wrong_key", [](auto& a) { a.key[0] ^= 1; }, nullptr, kArchiveNotReadable, 0},
    {"empty_file", nullptr, [](Bytes& f) { f.clear(); }, kArchiveReadFailed, 0},
    {"cut_in_header", nullptr, [](Bytes& f) { f.resize(30); }, kArchiveReadFailed, 0},
    {"cut_in_index", nullptr, [](Bytes& f) { f.resize(40); }, kArchiveReadFailed, 0},
    {"index_size_beyond_file", [](auto& a) { a.fixedIndexSize = true, a.indexSize = 0xFFFFFFF0; }, nullptr,
     kArchiveReadFailed, 0},
    {"entry_count_past_index", [](auto& a) { a.fixedEntryCount = true, a.entryCount = 3; }, nullptr,
     kArchiveNotReadable, 0},
    {"huge_entry_count", [](auto& a) { a.fixedEntryCount = true, a.entryCount = 0xFFFFFFFF; }, nullptr,
     kArchiveNotReadable, 0},
    {"index_size_short_of_records", [](auto& a) { a.fixedIndexSize = true, a.indexSize = 60; }, nullptr,
     kArchiveNotReadable, 0},
    {"name_length_over_260", [](auto& a) { entryA(a).name = std::string(261, 'a'); }, nullptr,
     kArchiveNotReadable, 0},
    {"name_of_260_bytes", [](auto& a) { entryA(a).name = std::string(260, 'a'); }, nullptr,
     kArchiveNotReadable, 0},
    {"block_count_past_index", [](auto& a) { entryA(a).fixedBlockCount = true, entryA(a).blockCount = 1000; },
     nullptr, kArchiveNotReadable, 0},
    {"huge_block_count", [](auto& a) { entryA(a).fixedBlockCount = true, entryA(a).blockCount = 0xFFFFFFFF; },
     nullptr, kArchiveNotReadable, 0},
    {"duplicate_names", [](auto& a) { a.entries.front().name = "a"; }, nullptr, kArchiveNotReadable, 0},
    {"names_equal_up_to_a_zero_byte",
     [](auto& a) {
         // The explicit length 3 keeps the zero byte inside the string. The two names differ only
         // behind it, so they are the same name to anything that stops at the zero, and the index
         // is refused like one with duplicates.
         a.entries.front().name = std::string("a\0x", 3), entryA(a).name = std::string("a\0y", 3);
     },
     nullptr, kArchiveNotReadable, 0},
    {"upper_case_name", [](auto& a) { entryA(a).name = "A"; }, nullptr, kArchiveOk, kArchiveNotFound},
    {"stored_size_over_slot", [](auto& a) { entryA(a).blocks[0].storedSize = kArchiveSlotSize + 16; },
     nullptr, kArchiveOk, kArchiveBadBlock},
    {"decoded_size_over_block", [](auto& a) { entryA(a).blocks[0].decodedSize = kBlock + 1; }, nullptr,
     kArchiveOk, kArchiveBadBlock},
    {"compressed_size_over_stored",
     [](auto& a) { entryA(a).blocks[0].compressedSize = entryA(a).blocks[0].storedSize + 1; }, nullptr,
     kArchiveOk, kArchiveBadBlock},
    {"raw_size_over_stored",
     [](auto& a) {
         auto& block = entryA(a).blocks[0];
         block = ArchiveTest::rawBlock(Bytes(kText.begin(), kText.begin() + kBlock));
         // Leaves the sizes of the raw data at a full block while 32 bytes fewer are stored, so
         // copying by the claimed size would run past what was read.
         block.storedSize -= 32;
     },
     nullptr, kArchiveOk, kArchiveBadBlock},
    {"frame_longer_than_decoded_size", [](auto& a) { entryA(a).blocks[0].decodedSize -= 1; }, nullptr,
     kArchiveOk, kArchiveBadBlock},
    {"frame_shorter_than_decoded_size",
     [](auto& a) {
         auto& block = entryA(a).blocks[2];
         // Rebuilds the last block from the final 777 bytes and then claims 778. The frame itself
         // is intact; only the comparison with the decoded size can find the difference.
         block = ArchiveTest::compressedBlock(Bytes(kText.end() - 777, kText.end()));
         block.decodedSize += 1;
     },
     nullptr, kArchiveOk, kArchiveBadBlock},
    {"garbage_frame",
     [](auto& a) { entryA(a).blocks[0].plain = ArchiveTest::noise(entryA(a).blocks[0].plain.size()); },
     nullptr, kArchiveOk, kArchiveBadBlock},
    {"block_offset_past_file",
     [](auto& a) { entryA(a).blocks[1].fixedOffset = true, entryA(a).blocks[1].offset = 1ull << 40; },
     nullptr, kArchiveOk, kArchiveReadFailed},
    {"block_offset_wraps",
     [](auto& a) { entryA(a).blocks[1].fixedOffset = true, entryA(a).blocks[1].offset = ~0ull - 8; }, nullptr,
     kArchiveOk, kArchiveReadFailed},
    {"file_cut_in_blocks", nullptr, [](Bytes& f) { f.pop_back(); }, kArchiveOk, kArchiveReadFailed},
    {"block_shorter_than_position",
     [](auto& a) { entryA(a).blocks[0] = ArchiveTest::rawBlock(Bytes(kText.begin(), kText.begin() + 100)); },
     nullptr, kArchiveOk, kArchiveOutOfRange, 1000},
    {"whole_block_larger_than_entry",
     [](auto& a) {
         makeWhole(a, kSmall, true);
         // The block still decodes to 3000 bytes. The test offers a buffer of the entry's size, 10
         // bytes, so the reader has to compare the block with the buffer too and not rely on the
         // entry.
         entryA(a).size = 10;
     },
     nullptr, kArchiveOk, kArchiveBufferTooSmall},
    {"whole_entry_without_block",
     [](auto& a) {
         makeWhole(a, kSmall, false);
         // The entry goes on claiming 3000 bytes but has no block record, so reading the first
         // block must be refused instead of taking a record that is not there.
         entryA(a).blocks.clear();
     },
     nullptr, kArchiveOk, kArchiveOutOfRange},
    {"whole_entry_cut_short", [](auto& a) { makeWhole(a, kSmall, true); },
     [](Bytes& f) { f.erase(f.end() - 16, f.end()); }, kArchiveOk, kArchiveReadFailed},
};

// Combines the fixture's helpers and clean-up with the table row as parameter, so each row runs
// with a folder and list of its own.
class MalformedArchive : public ArchiveReader, public testing::WithParamInterface<SMalformed> {};

}  // namespace

TEST_P(MalformedArchive, GivesTheReadersOwnCode)
{
    ArchiveTest::SArchive archive = malformedBase();
    if (GetParam().change) GetParam().change(archive);
    Bytes file = archive.build();
    // Must follow build(), since it changes the bytes of the finished file.
    if (GetParam().damage) GetParam().damage(file);
    ASSERT_EQ(mount(write(file)), GetParam().mountResult);
    if (GetParam().mountResult != kArchiveOk) {
        EXPECT_TRUE(m_list.archives().empty()) << "a refused archive stays out of the list";
        return;
    }
    SArchiveHandle* handle = nullptr;
    const int opened = m_list.openArchiveEntry("a", &handle);
    // Failing to open can be the expected outcome: the row with the stored name "A" gives
    // kArchiveNotFound here, because the asked name is lowered.
    if (opened != kArchiveOk) {
        EXPECT_EQ(opened, GetParam().readResult);
        return;
    }
    m_handles.push_back(handle);
    int result = -1;
    // The flag in the index selects the way of reading, so each kind of entry meets its own
    // checks.
    if (handle->entry->flag)
        readWhole(handle, result);
    else
        readFrom(handle, GetParam().readFrom, result);
    EXPECT_EQ(result, GetParam().readResult);
}

// The row names become test names, so they have to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, MalformedArchive, testing::ValuesIn(kMalformed),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArchiveReader, CutAnywhereFailsCleanly)
{
    // Two blocks that compress to a few bytes each keep the file small enough to cut at every byte.
    ArchiveTest::SArchive archive;
    archive.entries.push_back(ArchiveTest::blockEntry("a", Bytes(kBlock + 100, 'x'), true));
    archive.entries.push_back(
        ArchiveTest::wholeEntry("b", Bytes(kSmall.begin(), kSmall.begin() + 40), false));
    const Bytes file = archive.build();
    // Stops one short of the full size, so at least one byte is missing in each round.
    for (size_t cut = 0; cut < file.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const std::string path = write(Bytes(file.begin(), file.begin() + cut));
        const int mounted = mount(path);
        // Cuts inside the header or index end here. Nothing was mounted and no handle opened, so
        // this round has nothing to clean up.
        if (mounted != kArchiveOk) {
            EXPECT_TRUE(mounted == kArchiveReadFailed || mounted == kArchiveNotReadable) << mounted;
            continue;
        }
        // The index is whole, so some block must be missing.
        SArchiveHandle* a = open("a");
        SArchiveHandle* b = open("b");
        int resultA = -1, resultB = -1;
        readFrom(a, 0, resultA);
        readWhole(b, resultB);
        // One failure is enough: a cut in the data of "b" leaves "a" complete and readable.
        EXPECT_TRUE(resultA == kArchiveReadFailed || resultB == kArchiveReadFailed)
            << resultA << " " << resultB;
        // Each round uses the same path, and a mount left over from this one would make the next
        // return kArchiveAlreadyMounted.
        for (SArchiveHandle*& handle : m_handles) closeArchiveEntry(handle);
        m_handles.clear();
        m_list.closeAllArchives();
    }
}
