#pragma once
// Reader of ".npk" archives (format "NPK3").
//
// The file, every integer little-endian, no padding:
//   0   4  magic "NPK3"
//   4   4  version: 2 when the index and the blocks carry checksums, 1 when not
//   8  16  IV of every cipher chain in the file
//  24   4  entry count
//  28   4  index size
//  32      the index: one AES-256-CBC chain over its whole 16-byte units (the
//          last 0..15 bytes are plain), the entry records back to back:
//            flag (1; 0 = read in 128 KiB blocks, else one block read whole),
//            name length (2, at most 260), name (cut at a zero byte),
//            size (4), per-entry data (32), block count (4), block records (20 each)
//  then the blocks, anywhere, each its own CBC chain from the header IV. A block
//  whose compressed size is below its decoded size holds one zstd frame.
//
// Checksums (version 2, what the packer writes) make damage anywhere in the
// file an error instead of data: the index ends, after its records, with the
// XXH64 of the records seeded with the XXH64 of the 32 header bytes; every
// block holds, right after its data (the zstd frame, or the bytes stored as
// they are), the XXH64 of that data, in the padding up to the next 16-byte
// unit. Each is 8 bytes, little-endian. Readers that know only version 1
// refuse such an archive instead of misreading it. Archives of version 1
// (packed before, or by other packers) are read as they are, unchecked.
//
// Archives are outside input: every count, size and offset read from a file is
// checked before use, and a malformed archive gives one of the result codes
// below, never a crash. Names are looked up by the SHA-256 digest of the name
// with its ASCII letters lowered, so archives store lower-case names.
//
// Each mounted archive has one reader thread that serves queued requests. An
// entry handle keeps its archive's record alive, so a handle left open past
// the archive's closing reads as "stopped" instead of touching freed memory.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Vurne/Archive/ArchiveKey.h"
#include "Vurne/Archive/CArchiveEvent.h"
#include "Vurne/Archive/CArchiveFile.h"

struct ZSTD_DCtx_s;

namespace Vurne {

constexpr uint8_t kArchiveMagic[4] = {0x4E, 0x50, 0x4B, 0x33};
constexpr uint32_t kArchiveVersionUnchecked = 1;
constexpr uint32_t kArchiveVersionChecked = 2;
constexpr uint32_t kArchiveChecksumSize = 8;  // an XXH64, after the index records and after each block's data
constexpr uint32_t kArchiveHeaderSize = 32;
constexpr uint32_t kArchiveBlockSize = 0x20000;  // decoded bytes of every block but an entry's last
constexpr uint32_t kArchiveSlotSize = 0x20010;   // a block's stored bytes at most
constexpr uint32_t kArchiveBlockRecordSize = 20;
constexpr uint32_t kArchiveEntryDataSize = 32;
constexpr uint32_t kArchiveMaxNameField = 260;    // the name length field's limit
constexpr uint32_t kArchiveNameBufferSize = 260;  // names must be shorter than this

// Result codes of every archive operation.
enum : int {
    kArchiveOk = 0,
    kArchiveCannotOpen = 1,      // the archive file cannot be opened
    kArchiveAlreadyMounted = 2,  // an archive of that name is mounted; also a digest present twice
    kArchiveNotReadable = 3,     // wrong magic or version, a bad, damaged or truncated index, duplicate names
    kArchiveNotFound = 4,        // no mounted archive holds the name
    kArchiveStopped = 5,         // the archive is closed
    kArchiveInvalidArgument = 6,  // null handle, bad out-pointer, bad seek origin
    kArchiveOutOfRange = 7,       // position or block index out of range
    kArchiveReadFailed = 8,       // a file seek or read failed, or the file is cut short
    kArchiveBadBlock = 10,        // a block's sizes are impossible, its checksum differs, or it did
                                  // not decode to its size
    kArchiveBufferTooSmall = 13,  // the caller's buffer is smaller than the entry
};

enum : int { kArchiveSeekStart = 0, kArchiveSeekCurrent = 1, kArchiveSeekEnd = 2 };

struct SArchiveBlock {
    uint64_t offset;      // absolute position of the stored bytes
    uint32_t storedSize;  // bytes on disk, a multiple of 16
    uint32_t compressedSize;
    uint32_t decodedSize;
};

struct SArchiveEntry {
    std::string_view name;  // in the archive's name pool
    uint8_t flag = 0;       // 0: read in blocks through the handle's slots; 1: one block read whole
    uint32_t size = 0;
    uint32_t blockCount = 0;
    std::array<uint8_t, kArchiveEntryDataSize> data{};  // kept with the entry, read by nothing
    std::span<const SArchiveBlock> blocks;              // in the archive's block pool
};

// The SHA-256 digest of a name as four little-endian 64-bit quarters, ordered
// quarter by quarter.
using ArchiveDigest = std::array<uint64_t, 4>;

struct SArchiveDigestSlot {
    ArchiveDigest digest;
    uint32_t entry;  // index into SArchive::entries
    bool operator<(const SArchiveDigestSlot& other) const { return digest < other.digest; }
};

struct SArchiveRequest {
    const SArchiveEntry* entry;
    uint8_t* destination;
    uint32_t length;
    uint64_t offset;  // in the entry
    std::shared_ptr<CArchiveEvent> done;
};

struct SArchiveHandle;

struct SArchive {
    SArchive() = default;
    ~SArchive();
    SArchive(const SArchive&) = delete;
    SArchive& operator=(const SArchive&) = delete;

    uint8_t magic[4] = {};
    uint32_t version = 0;
    uint8_t iv[16] = {};
    uint32_t entryCount = 0;
    std::string path;  // the file the mount opened; entry handles open it again
    // The entries in index order, and their names and block records, each in
    // one pool sized once from the index, so the views into them stay valid.
    std::vector<SArchiveEntry> entries;
    std::vector<char> namePool;
    std::vector<SArchiveBlock> blockPool;
    std::vector<SArchiveDigestSlot> digests;  // of the stored names, sorted
    ArchiveKey key{};                         // zeroed when the archive closes
    std::atomic<bool> running{false};
    CArchiveFile file;  // used by the reader thread only

    std::mutex requestLock;
    std::condition_variable requestQueued;
    std::list<SArchiveRequest> requests;
    std::thread readerThread;

    std::mutex handleListLock;
    std::vector<SArchiveHandle*> openHandles;
};

// Work space for deciphering and decompressing blocks, made on first use.
struct SArchiveScratch {
    SArchiveScratch() = default;
    ~SArchiveScratch();
    SArchiveScratch(const SArchiveScratch&) = delete;
    SArchiveScratch& operator=(const SArchiveScratch&) = delete;

    uint8_t* workBuffer();          // kArchiveSlotSize bytes
    ::ZSTD_DCtx_s* decompressor();  // null when zstd cannot make one

    std::unique_ptr<uint8_t[]> work;
    ::ZSTD_DCtx_s* context = nullptr;
};

struct SArchiveHandle {
    std::shared_ptr<SArchive> archive;
    const SArchiveEntry* entry = nullptr;
    CArchiveFile file;  // the handle's own, so reads never share a file position
    std::vector<std::shared_ptr<CArchiveEvent>> pendingRequests;
    int64_t position = 0;
    int currentSlot = -1;
    int slotBlock[2] = {-1, -1};
    int slotLength[2] = {-1, -1};
    std::unique_ptr<uint8_t[]> slots[2];  // kArchiveSlotSize bytes each, made on first use
    SArchiveScratch scratch;
};

// --- operations on one archive ----------------------------------------------

// The entry whose stored name is `name` with its ASCII letters lowered (UTF-8
// sequences are left alone); null when there is none or the name does not fit
// the 260-byte name buffer.
const SArchiveEntry* findArchiveEntry(const SArchive& archive, std::string_view name);
// Files every entry under the digest of its stored name: 0, or 2 when two
// entries have the same digest.
int insertArchiveEntries(SArchive& archive);
// Reads, deciphers and decodes block `index` of the entry into `output`;
// `length` gets the decoded size. `output` holds `capacity` bytes: at least the
// block's decoded size (else kArchiveBufferTooSmall), and nothing beyond the
// decoded bytes is written.
int readArchiveBlock(const SArchive& archive, const SArchiveEntry& entry, const CArchiveFile& file,
                     int64_t index, uint8_t* output, uint32_t capacity, int& length,
                     SArchiveScratch& scratch);
// Reads an entry's first block whole into `destination` (`capacity` bytes).
// A block beyond the block reader's bounds is refused with kArchiveBadBlock.
int readArchiveEntryWhole(const SArchive* archive, const SArchiveEntry* entry, const CArchiveFile* file,
                          void* destination, uint32_t capacity);
// Opens and reads the archive file at `path` and starts its reader thread:
// kArchiveOk with `archive` set, or the failure code (nothing is kept).
int openArchiveFile(const std::string& path, const ArchiveKey& key, std::shared_ptr<SArchive>& archive);
// Stops the reader thread (waking it and joining it), closes the file, wipes the key.
void closeArchive(SArchive& archive);
// The reader thread's body.
void archiveReaderThread(SArchive* archive);

// What the entry's block records say it decodes to: the sum of its blocks'
// decoded sizes (one block for an entry read whole). Callers that size a
// buffer by the entry's size check first that the records back it up.
uint64_t archiveEntryDecodedSize(const SArchiveEntry& entry);
// True when a buffer may be sized by the entry's size: its blocks decode to
// it, and an entry read whole claims no more than one block holds (128 KiB,
// the most the writer puts in an entry read whole, and what the block
// reader allows), so a damaged index cannot ask for gigabytes.
bool archiveEntrySizeIsBacked(const SArchiveEntry& entry);

// --- operations on entry handles --------------------------------------------

// Opens a handle on a given entry of a given archive (`out` must hold null).
int openArchiveEntry(const std::shared_ptr<SArchive>& archive, const SArchiveEntry& entry,
                     SArchiveHandle** out);
// Waits for the handle's queued requests, closes it and sets `handle` to null.
void closeArchiveEntry(SArchiveHandle*& handle);
int seekArchiveEntry(SArchiveHandle* handle, int64_t offset, int origin);
// Reads from the position on; a read past the end delivers the bytes up to the
// end and returns 0 (the position tells how many came).
int readArchiveEntry(SArchiveHandle* handle, void* destination, uint32_t length);
// Queues a read of `length` bytes at `offset` of the handle's entry for the
// archive's reader thread; waitArchiveRequests or closing the handle waits for it.
int queueArchiveRequest(SArchiveHandle* handle, void* destination, uint32_t length, uint64_t offset);
void waitArchiveRequests(SArchiveHandle* handle);

// --- the process-wide archive list of the program's start-up -----------------

int mountArchive(const std::string& name, const ArchiveKey& key);
int closeAllArchives();
int openArchiveEntry(std::string_view name, SArchiveHandle** out);

}  // namespace Vurne
