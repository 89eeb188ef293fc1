#include "Vurne/Archive/Xxh64.h"

#include <bit>
#include <cstring>

namespace Vurne {

namespace {

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t kPrime5 = 0x27D4EB2F165667C5ull;

// Little-endian reads, whatever the alignment (the machine is x86-64).
uint64_t read64(const uint8_t* p)
{
    uint64_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}
uint32_t read32(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

uint64_t round(uint64_t accumulator, uint64_t lane)
{
    accumulator += lane * kPrime2;
    return std::rotl(accumulator, 31) * kPrime1;
}

uint64_t mergeRound(uint64_t hash, uint64_t accumulator)
{
    hash ^= round(0, accumulator);
    return hash * kPrime1 + kPrime4;
}

}  // namespace

uint64_t xxh64(const void* data, size_t length, uint64_t seed)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const uint8_t* const end = p + length;
    uint64_t hash;
    if (length >= 32) {
        // Four lanes over 32-byte stripes.
        uint64_t v1 = seed + kPrime1 + kPrime2, v2 = seed + kPrime2, v3 = seed, v4 = seed - kPrime1;
        for (const uint8_t* const last = end - 32; p <= last; p += 32) {
            v1 = round(v1, read64(p));
            v2 = round(v2, read64(p + 8));
            v3 = round(v3, read64(p + 16));
            v4 = round(v4, read64(p + 24));
        }
        hash = std::rotl(v1, 1) + std::rotl(v2, 7) + std::rotl(v3, 12) + std::rotl(v4, 18);
        hash = mergeRound(mergeRound(mergeRound(mergeRound(hash, v1), v2), v3), v4);
    } else {
        hash = seed + kPrime5;
    }
    hash += length;
    for (; end - p >= 8; p += 8) hash = std::rotl(hash ^ round(0, read64(p)), 27) * kPrime1 + kPrime4;
    if (end - p >= 4) {
        hash = std::rotl(hash ^ (read32(p) * kPrime1), 23) * kPrime2 + kPrime3;
        p += 4;
    }
    for (; p < end; ++p) hash = std::rotl(hash ^ (*p * kPrime5), 11) * kPrime1;
    hash ^= hash >> 33;
    hash *= kPrime2;
    hash ^= hash >> 29;
    hash *= kPrime3;
    hash ^= hash >> 32;
    return hash;
}

}  // namespace Vurne
