// Entry lookup, block decoding, entry handles and the reader thread.
#include "Vurne/Archive/ArchiveReader.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "Vurne/Archive/Aes.h"
#include "Vurne/Archive/Sha256.h"
#include "Vurne/Archive/Xxh64.h"

namespace Vurne {

namespace {

ArchiveDigest digestOf(const void* name, size_t length)
{
    uint8_t digest[kSha256DigestSize];
    sha256(name, length, digest);
    ArchiveDigest quarters{};
    for (size_t q = 0; q < 4; ++q)
        for (size_t b = 0; b < 8; ++b) quarters[q] |= uint64_t(digest[8 * q + b]) << (8 * b);
    return quarters;
}

// Length of the UTF-8 sequence that `lead` starts (lead bytes 0xC0..0xFD), else 1.
size_t sequenceLength(uint8_t lead)
{
    if (lead >= 0xC0 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    if (lead >= 0xF8 && lead <= 0xFB) return 5;
    if (lead >= 0xFC && lead <= 0xFD) return 6;
    return 1;
}

// The bytes of a block that are data: the zstd frame, or the entry's bytes as they are.
bool isCompressed(const SArchiveBlock& block)
{
    return block.compressedSize < block.decodedSize;
}
uint32_t usedBytes(const SArchiveBlock& block)
{
    return isCompressed(block) ? block.compressedSize : block.decodedSize;
}

bool blockFitsFile(const SArchiveBlock& block, const CArchiveFile& file)
{
    return block.offset <= file.size() && block.storedSize <= file.size() - block.offset;
}

bool isChecked(const SArchive& archive)
{
    return archive.version == kArchiveVersionChecked;
}

// The stored bytes a block needs: its data, and its checksum in a checked archive.
uint64_t neededBytes(const SArchive& archive, const SArchiveBlock& block)
{
    return uint64_t(usedBytes(block)) + (isChecked(archive) ? kArchiveChecksumSize : 0);
}

// In a checked archive, a block's deciphered data must match the checksum
// stored right after it (at `checksum`); an unchecked archive has nothing
// to compare.
bool blockIsIntact(const SArchive& archive, const uint8_t* data, uint32_t used, const uint8_t* checksum)
{
    if (!isChecked(archive)) return true;
    uint64_t expected = 0;
    for (uint32_t b = 0; b < kArchiveChecksumSize; ++b) expected |= uint64_t(checksum[b]) << (8 * b);
    return xxh64(data, used) == expected;
}

constexpr uint32_t kCipherUnit = 16;
// What follows a raw block's whole units of data as the packer stores it:
// the data's last bytes, the checksum and the padding.
constexpr uint32_t kLongestRawTail = 2 * kCipherUnit;

uint32_t wholeDataUnits(const SArchiveBlock& block)
{
    return block.decodedSize & ~(kCipherUnit - 1);
}

// A raw block is read straight into the output, so its bytes are moved
// once: its whole units of data go there, the units after them into a small
// tail buffer.
bool readsStraightIntoOutput(const SArchiveBlock& block)
{
    return !isCompressed(block) && block.storedSize - wholeDataUnits(block) <= kLongestRawTail;
}

int readRawBlock(const SArchive& archive, const SArchiveBlock& block, const CArchiveFile& file,
                 uint8_t* output)
{
    const uint32_t head = wholeDataUnits(block);
    const uint32_t tailSize = block.storedSize - head;
    uint8_t tail[kLongestRawTail];
    if (!file.readAt(block.offset, output, head) || !file.readAt(block.offset + head, tail, tailSize))
        return kArchiveReadFailed;
    // The tail's units go on the block's chain from the last unit before
    // them, which deciphering the head in place overwrites: the tail first.
    uint8_t tailIv[kCipherUnit];
    std::memcpy(tailIv, head > 0 ? output + head - kCipherUnit : archive.iv, kCipherUnit);
    aesCbcDecrypt(archive.key.data(), tailIv, tail, tailSize);
    aesCbcDecrypt(archive.key.data(), archive.iv, output, head);
    const uint32_t tailData = block.decodedSize - head;
    if (tailData > 0) std::memcpy(output + head, tail, tailData);
    return blockIsIntact(archive, output, block.decodedSize, tail + tailData) ? kArchiveOk : kArchiveBadBlock;
}

}  // namespace

// --- SArchive, SArchiveScratch -----------------------------------------------

SArchive::~SArchive()
{
    closeArchive(*this);
}

SArchiveScratch::~SArchiveScratch()
{
    ZSTD_freeDCtx(context);
}

uint8_t* SArchiveScratch::workBuffer()
{
    if (!work) work.reset(new uint8_t[kArchiveSlotSize]);
    return work.get();
}

ZSTD_DCtx* SArchiveScratch::decompressor()
{
    if (!context) context = ZSTD_createDCtx();
    return context;
}

// --- lookup ----------------------------------------------------------------------

int insertArchiveEntries(SArchive& archive)
{
    archive.digests.clear();
    archive.digests.reserve(archive.entries.size());
    for (uint32_t i = 0; i < archive.entries.size(); ++i) {
        const std::string_view name = archive.entries[i].name;
        archive.digests.push_back({digestOf(name.data(), name.size()), i});
    }
    std::sort(archive.digests.begin(), archive.digests.end());
    const auto same = [](const SArchiveDigestSlot& a, const SArchiveDigestSlot& b) {
        return a.digest == b.digest;
    };
    if (std::adjacent_find(archive.digests.begin(), archive.digests.end(), same) != archive.digests.end())
        return kArchiveAlreadyMounted;
    return kArchiveOk;
}

const SArchiveEntry* findArchiveEntry(const SArchive& archive, std::string_view name)
{
    // The name is taken as a zero-terminated text in a 260-byte buffer.
    name = name.substr(0, std::min(name.size(), name.find('\0')));
    if (name.size() >= kArchiveNameBufferSize) return nullptr;
    char lowered[kArchiveNameBufferSize];
    std::memcpy(lowered, name.data(), name.size());
    for (size_t i = 0; i < name.size();) {
        const uint8_t byte = static_cast<uint8_t>(lowered[i]);
        if (byte >= 0xC0) {
            i += sequenceLength(byte);  // a UTF-8 sequence stays as it is
            continue;
        }
        if (byte >= 'A' && byte <= 'Z') lowered[i] = static_cast<char>(byte - 'A' + 'a');
        ++i;
    }
    const SArchiveDigestSlot wanted{digestOf(lowered, name.size()), 0};
    const auto found = std::lower_bound(archive.digests.begin(), archive.digests.end(), wanted);
    if (found == archive.digests.end() || found->digest != wanted.digest) return nullptr;
    return &archive.entries[found->entry];
}

// --- blocks ----------------------------------------------------------------------

uint64_t archiveEntryDecodedSize(const SArchiveEntry& entry)
{
    if (entry.flag != 0) return entry.blocks.empty() ? 0 : entry.blocks.front().decodedSize;
    uint64_t total = 0;
    for (const SArchiveBlock& block : entry.blocks) total += block.decodedSize;
    return total;
}

bool archiveEntrySizeIsBacked(const SArchiveEntry& entry)
{
    return archiveEntryDecodedSize(entry) == entry.size &&
           (entry.flag == 0 || entry.size <= kArchiveBlockSize);
}

namespace {

// A block must fit a slot as stored and as decoded, and its data (and
// checksum) must lie in its stored bytes.
bool blockFitsReader(const SArchive& archive, const SArchiveBlock& block)
{
    return block.storedSize <= kArchiveSlotSize && block.decodedSize <= kArchiveBlockSize &&
           neededBytes(archive, block) <= block.storedSize;
}

}  // namespace

int readArchiveBlock(const SArchive& archive, const SArchiveEntry& entry, const CArchiveFile& file,
                     int64_t index, uint8_t* output, uint32_t capacity, int& length, SArchiveScratch& scratch)
{
    if (index < 0 || static_cast<uint64_t>(index) >= entry.blocks.size()) return kArchiveOutOfRange;
    const SArchiveBlock& block = entry.blocks[static_cast<size_t>(index)];
    if (!blockFitsReader(archive, block)) return kArchiveBadBlock;
    if (block.decodedSize > capacity) return kArchiveBufferTooSmall;
    if (!blockFitsFile(block, file)) return kArchiveReadFailed;

    length = static_cast<int>(block.decodedSize);
    if (readsStraightIntoOutput(block)) return readRawBlock(archive, block, file, output);
    // Others pass through the work buffer, so no padding lands in the output.
    uint8_t* stored = scratch.workBuffer();
    if (!file.readAt(block.offset, stored, block.storedSize)) return kArchiveReadFailed;
    aesCbcDecrypt(archive.key.data(), archive.iv, stored, block.storedSize);
    const uint32_t used = usedBytes(block);
    if (!blockIsIntact(archive, stored, used, stored + used)) return kArchiveBadBlock;
    if (isCompressed(block)) {
        ZSTD_DCtx* decompressor = scratch.decompressor();
        if (!decompressor) return kArchiveBadBlock;
        const size_t decoded =
            ZSTD_decompressDCtx(decompressor, output, block.decodedSize, stored, block.compressedSize);
        if (ZSTD_isError(decoded) || decoded != block.decodedSize) return kArchiveBadBlock;
    } else if (block.decodedSize > 0) {
        std::memcpy(output, stored, block.decodedSize);
    }
    return kArchiveOk;
}

int readArchiveEntryWhole(const SArchive* archive, const SArchiveEntry* entry, const CArchiveFile* file,
                          void* destination, uint32_t capacity)
{
    if (!archive || !entry || !file || (!destination && capacity > 0)) return kArchiveInvalidArgument;
    if (!archive->running.load()) return kArchiveStopped;
    if (capacity < entry->size) return kArchiveBufferTooSmall;
    if (entry->blocks.empty()) return entry->size == 0 ? kArchiveOk : kArchiveOutOfRange;
    const SArchiveBlock& block = entry->blocks.front();
    if (!blockFitsReader(*archive, block)) return kArchiveBadBlock;
    if (block.decodedSize > capacity) return kArchiveBufferTooSmall;
    if (!blockFitsFile(block, *file)) return kArchiveReadFailed;
    if (readsStraightIntoOutput(block))
        return readRawBlock(*archive, block, *file, static_cast<uint8_t*>(destination));

    std::unique_ptr<uint8_t[]> stored(new (std::nothrow) uint8_t[std::max<uint32_t>(block.storedSize, 1)]);
    if (!stored) return kArchiveReadFailed;
    if (!file->readAt(block.offset, stored.get(), block.storedSize)) return kArchiveReadFailed;
    aesCbcDecrypt(archive->key.data(), archive->iv, stored.get(), block.storedSize);
    const uint32_t used = usedBytes(block);
    if (!blockIsIntact(*archive, stored.get(), used, stored.get() + used)) return kArchiveBadBlock;
    if (isCompressed(block)) {
        const size_t decoded =
            ZSTD_decompress(destination, block.decodedSize, stored.get(), block.compressedSize);
        if (ZSTD_isError(decoded) || decoded != block.decodedSize) return kArchiveBadBlock;
    } else if (block.decodedSize > 0) {
        std::memcpy(destination, stored.get(), block.decodedSize);
    }
    return kArchiveOk;
}

// --- the reader thread -----------------------------------------------------------

namespace {

// Serves one request on the archive's own file; the outcome is not reported.
void serveRequest(SArchive& archive, const SArchiveRequest& request, uint8_t* blockBuffer,
                  SArchiveScratch& scratch)
{
    const SArchiveEntry& entry = *request.entry;
    if (entry.flag != 0) {
        readArchiveEntryWhole(&archive, &entry, &archive.file, request.destination, request.length);
        return;
    }
    uint64_t blockIndex = request.offset / kArchiveBlockSize;
    uint32_t offsetInBlock = static_cast<uint32_t>(request.offset % kArchiveBlockSize);
    uint8_t* out = request.destination;
    uint32_t remaining = request.length;
    while (remaining > 0 && blockIndex < entry.blocks.size()) {
        int length = 0;
        if (readArchiveBlock(archive, entry, archive.file, static_cast<int64_t>(blockIndex), blockBuffer,
                             kArchiveSlotSize, length, scratch) != kArchiveOk)
            return;
        if (static_cast<uint32_t>(length) < offsetInBlock) return;
        const uint32_t count =
            std::min({static_cast<uint32_t>(length) - offsetInBlock, kArchiveBlockSize, remaining});
        if (count > 0) std::memcpy(out, blockBuffer + offsetInBlock, count);
        out += count;
        remaining -= count;
        ++blockIndex;
        offsetInBlock = 0;
    }
}

}  // namespace

void archiveReaderThread(SArchive* archive)
{
    std::unique_ptr<uint8_t[]> blockBuffer(new uint8_t[kArchiveSlotSize]);
    SArchiveScratch scratch;
    for (;;) {
        SArchiveRequest request;
        {
            // Sleeps until a request is queued or the archive closes.
            std::unique_lock<std::mutex> lock(archive->requestLock);
            archive->requestQueued.wait(
                lock, [archive] { return !archive->running.load() || !archive->requests.empty(); });
            if (!archive->running.load()) break;
            request = std::move(archive->requests.front());
            archive->requests.pop_front();
        }
        serveRequest(*archive, request, blockBuffer.get(), scratch);
        request.done->signal();
    }
    std::lock_guard<std::mutex> lock(archive->requestLock);
    for (SArchiveRequest& request : archive->requests) request.done->signal();
    archive->requests.clear();
}

void closeArchive(SArchive& archive)
{
    {
        std::lock_guard<std::mutex> lock(archive.requestLock);
        archive.running.store(false);
    }
    archive.requestQueued.notify_all();
    // The thread ends at once when woken, so joining cannot hang; the record
    // stays alive until it has.
    if (archive.readerThread.joinable()) archive.readerThread.join();
    archive.file.close();
    wipeArchiveKey(archive.key);
}

// --- entry handles ---------------------------------------------------------------

int openArchiveEntry(const std::shared_ptr<SArchive>& archive, const SArchiveEntry& entry,
                     SArchiveHandle** out)
{
    if (!out || *out || !archive) return kArchiveInvalidArgument;
    std::unique_ptr<SArchiveHandle> handle(new SArchiveHandle);
    if (!handle->file.open(archive->path)) return kArchiveCannotOpen;
    handle->archive = archive;
    handle->entry = &entry;
    {
        std::lock_guard<std::mutex> lock(archive->handleListLock);
        archive->openHandles.push_back(handle.get());
    }
    *out = handle.release();
    return kArchiveOk;
}

void waitArchiveRequests(SArchiveHandle* handle)
{
    if (!handle) return;
    for (const std::shared_ptr<CArchiveEvent>& done : handle->pendingRequests) done->wait();
    handle->pendingRequests.clear();
}

void closeArchiveEntry(SArchiveHandle*& handle)
{
    if (!handle) return;
    waitArchiveRequests(handle);
    handle->file.close();
    SArchive& archive = *handle->archive;
    {
        std::lock_guard<std::mutex> lock(archive.handleListLock);
        auto& open = archive.openHandles;
        open.erase(std::remove(open.begin(), open.end(), handle), open.end());
    }
    delete handle;
    handle = nullptr;
}

int seekArchiveEntry(SArchiveHandle* handle, int64_t offset, int origin)
{
    if (!handle) return kArchiveInvalidArgument;
    const int64_t size = handle->entry->size;
    int64_t position = 0;
    switch (origin) {
        case kArchiveSeekStart:
            position = offset;
            break;
        case kArchiveSeekCurrent:
            if (__builtin_add_overflow(handle->position, offset, &position)) return kArchiveOutOfRange;
            break;
        case kArchiveSeekEnd:
            if (offset < 0 || offset > size) return kArchiveOutOfRange;
            position = size - offset;
            break;
        default:
            return kArchiveInvalidArgument;
    }
    if (position < 0 || position > size) return kArchiveOutOfRange;
    handle->position = position;
    return kArchiveOk;
}

namespace {

bool holdsBlock(const SArchiveHandle& handle, int blockIndex)
{
    return handle.currentSlot != -1 && handle.slotBlock[handle.currentSlot] == blockIndex;
}

// Makes the handle's current slot hold block `blockIndex`, reading it when the
// current slot holds another one. Only the current slot is compared.
int loadSlot(SArchiveHandle& handle, int blockIndex)
{
    if (holdsBlock(handle, blockIndex)) return kArchiveOk;
    const int slot = handle.currentSlot == 0 ? 1 : 0;
    handle.currentSlot = slot;
    if (!handle.slots[slot]) handle.slots[slot].reset(new uint8_t[kArchiveSlotSize]);
    int length = 0;
    const int result = readArchiveBlock(*handle.archive, *handle.entry, handle.file, blockIndex,
                                        handle.slots[slot].get(), kArchiveSlotSize, length, handle.scratch);
    if (result != kArchiveOk) {
        // A failed read leaves nothing in the slot, so the next read tries the file again.
        handle.slotBlock[slot] = -1;
        handle.slotLength[slot] = -1;
        return result;
    }
    handle.slotBlock[slot] = blockIndex;
    handle.slotLength[slot] = length;
    return kArchiveOk;
}

}  // namespace

int readArchiveEntry(SArchiveHandle* handle, void* destination, uint32_t length)
{
    if (!handle || (!destination && length > 0)) return kArchiveInvalidArgument;
    const SArchiveEntry& entry = *handle->entry;
    if (!handle->archive->running.load()) return kArchiveStopped;
    int64_t blockIndex = handle->position / kArchiveBlockSize;
    uint32_t offsetInBlock = static_cast<uint32_t>(handle->position % kArchiveBlockSize);
    if (blockIndex < 0 || static_cast<uint64_t>(blockIndex) >= entry.blocks.size()) return kArchiveOutOfRange;
    if (length == 0) return kArchiveOk;

    uint8_t* out = static_cast<uint8_t*>(destination);
    uint32_t remaining = length;
    while (remaining > 0 && static_cast<uint64_t>(blockIndex) < entry.blocks.size()) {
        // A whole block that the destination takes goes straight there; it
        // is read once either way, so the slots are left as they are.
        if (offsetInBlock == 0 && !holdsBlock(*handle, static_cast<int>(blockIndex)) &&
            entry.blocks[static_cast<size_t>(blockIndex)].decodedSize <= remaining) {
            int decoded = 0;
            const int result = readArchiveBlock(*handle->archive, entry, handle->file, blockIndex, out,
                                                remaining, decoded, handle->scratch);
            if (result != kArchiveOk) return result;
            out += decoded;
            handle->position += decoded;
            remaining -= static_cast<uint32_t>(decoded);
            ++blockIndex;
            continue;
        }
        const int result = loadSlot(*handle, static_cast<int>(blockIndex));
        if (result != kArchiveOk) return result;
        const int slot = handle->currentSlot;
        const uint32_t slotLength = static_cast<uint32_t>(handle->slotLength[slot]);
        // A block shorter than the position inside it is not a block of this entry's layout.
        if (slotLength < offsetInBlock) return kArchiveOutOfRange;
        const uint32_t count = std::min({slotLength - offsetInBlock, kArchiveBlockSize, remaining});
        if (count > 0) std::memcpy(out, handle->slots[slot].get() + offsetInBlock, count);
        out += count;
        handle->position += count;
        remaining -= count;
        ++blockIndex;
        offsetInBlock = 0;
    }
    return kArchiveOk;
}

int queueArchiveRequest(SArchiveHandle* handle, void* destination, uint32_t length, uint64_t offset)
{
    if (!handle || (!destination && length > 0)) return kArchiveInvalidArgument;
    SArchive& archive = *handle->archive;
    auto done = std::make_shared<CArchiveEvent>();
    {
        std::lock_guard<std::mutex> lock(archive.requestLock);
        if (!archive.running.load()) return kArchiveStopped;
        archive.requests.push_back({handle->entry, static_cast<uint8_t*>(destination), length, offset, done});
    }
    handle->pendingRequests.push_back(done);
    archive.requestQueued.notify_one();
    return kArchiveOk;
}

}  // namespace Vurne
