#pragma once
// The process's address space as an address-space limit (RLIMIT_AS) counts
// it, for the tests of what the script machine gives back to it.
#include <cstddef>

namespace AddressSpace {

// AddressSanitizer reserves terabytes of shadow at start-up, so under it a
// process cannot run within any useful address-space limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLimitsUnusable = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLimitsUnusable = true;
#else
constexpr bool kLimitsUnusable = false;
#endif
#else
constexpr bool kLimitsUnusable = false;
#endif

// Bytes of address space the process has mapped; 0 when that cannot be read.
std::size_t inUse();
// The largest block, a multiple of `step` bytes up to `most`, that one more
// mapping could take now (without touching its memory).
std::size_t largestMappable(std::size_t most, std::size_t step);

}  // namespace AddressSpace
