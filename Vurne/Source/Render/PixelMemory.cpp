#include "Render/PixelMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace Vurne {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kPage = 4096;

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

}  // namespace

void* AllocateZeroedPixels(size_t size)
{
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
    if (IsMapped(size)) {
        ::munmap(memory, MappedLength(size));
        return;
    }
    std::free(memory);
}

}  // namespace Vurne
