#include "Util/PixelMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace Vurne {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kPage = 4096;
// Blocks from this size up to a huge page share huge pages: a 512 x 512
// atlas or a small screen's target otherwise faults in some 250 pages of
// 4 KiB one by one, where one huge page costs the time of a few.
constexpr size_t kSharedBlockMin = size_t{128} << 10;
constexpr size_t kSlot = size_t{64} << 10;  // the unit a shared block is rounded up to
constexpr size_t kSlotsPerChunk = kHugePage / kSlot;
static_assert(kSlotsPerChunk == 32, "a chunk's slots are the bits of a 32-bit mask");

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer every block stays on the heap, where overruns are caught.
constexpr bool kMapLargeBlocks = false;
#else
constexpr bool kMapLargeBlocks = true;
#endif

// The length mapped for a block: whole huge pages when that wastes at most
// an eighth of them, so that the block's tail is one too; else the block's
// own pages.
size_t MappedLength(size_t size)
{
    const size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    return size >= rounded - rounded / 8 ? rounded : (size + kPage - 1) / kPage * kPage;
}

bool IsMapped(size_t size)
{
    return kMapLargeBlocks && size >= kHugePage;
}

bool IsShared(size_t size)
{
    return kMapLargeBlocks && size >= kSharedBlockMin && size < kHugePage;
}

// A mapping of length bytes that starts on a huge-page boundary.
void* MapAligned(size_t length)
{
    const size_t reserved = length + kHugePage;
    void* base = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(base);
    const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) ::munmap(base, aligned - start);
    const uintptr_t end = aligned + length;
    const uintptr_t reservedEnd = start + reserved;
    if (reservedEnd > end) ::munmap(reinterpret_cast<void*>(end), reservedEnd - end);
    return reinterpret_cast<void*>(aligned);
}

// Mid-size blocks, carved from chunks of one huge page each in runs of
// 64 KiB slots. A chunk goes back to the system when its last block does.
// Slots written before are zeroed again when handed out, so every block
// comes zeroed as the calloc'd ones do.
class CSharedChunks {
public:
    void* allocate(size_t size)
    {
        const size_t slots = (size + kSlot - 1) / kSlot;
        std::lock_guard<std::mutex> lock(m_lock);
        for (SChunk& chunk : m_chunks)
            if (void* block = take(chunk, slots)) return block;
        void* base = MapAligned(kHugePage);
        if (base == nullptr) return nullptr;
        ::madvise(base, kHugePage, MADV_HUGEPAGE);  // advice only: without it the chunk still works
        m_chunks.push_back({static_cast<uint8_t*>(base), 0, 0});
        return take(m_chunks.back(), slots);
    }

    void free(void* memory, size_t size)
    {
        const size_t slots = (size + kSlot - 1) / kSlot;
        uint8_t* block = static_cast<uint8_t*>(memory);
        std::lock_guard<std::mutex> lock(m_lock);
        const auto chunk = std::find_if(m_chunks.begin(), m_chunks.end(), [block](const SChunk& c) {
            return block >= c.base && block < c.base + kHugePage;
        });
        if (chunk == m_chunks.end()) return;
        chunk->used &= ~mask(slots, static_cast<size_t>(block - chunk->base) / kSlot);
        if (chunk->used != 0) return;
        ::munmap(chunk->base, kHugePage);
        m_chunks.erase(chunk);
    }

private:
    struct SChunk {
        uint8_t* base;
        uint32_t used;   // slots of live blocks
        uint32_t dirty;  // slots handed out since the chunk was mapped
    };

    static uint32_t mask(size_t slots, size_t first)
    {
        const uint32_t run = slots >= kSlotsPerChunk ? ~uint32_t{0} : (uint32_t{1} << slots) - 1;
        return run << first;
    }

    // The first run of free slots long enough in chunk, zeroed; or null.
    static void* take(SChunk& chunk, size_t slots)
    {
        for (size_t first = 0; first + slots <= kSlotsPerChunk; ++first) {
            const uint32_t run = mask(slots, first);
            if ((chunk.used & run) != 0) continue;
            for (size_t slot = first; slot < first + slots; ++slot)
                if ((chunk.dirty & (uint32_t{1} << slot)) != 0)
                    std::memset(chunk.base + slot * kSlot, 0, kSlot);
            chunk.used |= run;
            chunk.dirty |= run;
            return chunk.base + first * kSlot;
        }
        return nullptr;
    }

    std::mutex m_lock;
    std::vector<SChunk> m_chunks;
};

CSharedChunks& SharedChunks()
{
    static CSharedChunks* chunks = new CSharedChunks();  // never destroyed: textures may outlive statics
    return *chunks;
}

}  // namespace

void* AllocateZeroedPixels(size_t size)
{
    if (IsShared(size)) return SharedChunks().allocate(size);
    if (!IsMapped(size)) return std::calloc(size, 1);
    const size_t length = MappedLength(size);
    void* memory = MapAligned(length);
    if (memory == nullptr) return nullptr;
    ::madvise(memory, length, MADV_HUGEPAGE);  // advice only: without it the block still works
    return memory;
}

void FreeZeroedPixels(void* memory, size_t size)
{
    if (memory == nullptr) return;
    if (IsShared(size)) {
        SharedChunks().free(memory, size);
        return;
    }
    if (IsMapped(size)) {
        ::munmap(memory, MappedLength(size));
        return;
    }
    std::free(memory);
}

}  // namespace Vurne
