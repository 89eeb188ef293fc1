#pragma once
// SHA-256 (FIPS 180-4). The archive reader turns entry names into lookup keys
// with it.
#include <cstddef>
#include <cstdint>

namespace Vurne {

constexpr size_t kSha256DigestSize = 32;

struct SSha256Context {
    uint64_t compressedBytes;  // bytes already compressed into the hash words
    uint32_t waitingBytes;     // bytes waiting in the buffer (under 64)
    uint8_t buffer[128];       // room for the two final blocks of padding
    uint32_t hash[8];
};

void sha256Start(SSha256Context& context);
void sha256Update(SSha256Context& context, const void* data, size_t length);
// Compresses `blocks` whole 64-byte blocks into the hash words.
void sha256Transform(SSha256Context& context, const uint8_t* data, size_t blocks);
void sha256Final(SSha256Context& context, uint8_t digest[32]);

// start, one update, final.
void sha256(const void* data, size_t length, uint8_t digest[32]);

}  // namespace Vurne
