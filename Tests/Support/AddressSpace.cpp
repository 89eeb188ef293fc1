/*
 * Measures how much address space the process has mapped, and finds by trial mappings how large
 * one more could be.
 */
#include "AddressSpace.h"

#include <sys/mman.h>
#include <unistd.h>

#include <fstream>

namespace AddressSpace {

std::size_t inUse()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    if (!(statm >> pages)) return 0;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

namespace {

bool canMap(std::size_t bytes)
{
    void* p =
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    munmap(p, bytes);
    return true;
}

}  // namespace

std::size_t largestMappable(std::size_t most, std::size_t step)
{
    // Halving steps between what could be mapped and what could not.
    std::size_t low = 0;
    // One past the last count worth trying: most 100 and step 10 give 11, so mid reaches 10 at
    // most. A result of 0 means not even one step fitted.
    std::size_t high = most / step + 1;
    while (high - low > 1) {
        const std::size_t mid = low + (high - low) / 2;
        if (canMap(mid * step))
            low = mid;
        else
            high = mid;
    }
    return low * step;
}

}  // namespace AddressSpace
