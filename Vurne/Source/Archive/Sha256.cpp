// SHA-256 as FIPS 180-4 gives it. The message length is counted in 64 bits,
// so any message the standard allows hashes correctly.
#include "Vurne/Archive/Sha256.h"

#include <algorithm>
#include <cstring>

namespace Vurne {

namespace {

constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr uint32_t kInitialHash[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n must be from 1 to 31, as a shift by 32 is undefined; the calls here use 2 to 25.
inline uint32_t rotr(uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

inline uint32_t loadBigEndian(const uint8_t* p)
{
    // Each byte is widened before the shift, and the result does not depend on the byte order of
    // the machine.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void storeBigEndian(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

void compressBlock(uint32_t hash[8], const uint8_t* block)
{
    uint32_t w[64];
    for (int t = 0; t < 16; ++t) w[t] = loadBigEndian(block + 4 * t);
    // Each word is built from words up to 16 places back, so they must be filled in ascending
    // order.
    for (int t = 16; t < 64; ++t) {
        const uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
        const uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    uint32_t a = hash[0], b = hash[1], c = hash[2], d = hash[3];
    uint32_t e = hash[4], f = hash[5], g = hash[6], h = hash[7];
    for (int t = 0; t < 64; ++t) {
        const uint32_t sum1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
        const uint32_t choose = (e & f) ^ (~e & g);
        const uint32_t t1 = h + sum1 + choose + kRoundConstants[t] + w[t];
        const uint32_t sum0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
        const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const uint32_t t2 = sum0 + majority;
        // The order matters: each variable takes its neighbour's old value before that one is
        // overwritten, and e uses d before d changes.
        h = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
    }
    // Adding to the old hash, not replacing it, chains each block to those before it.
    hash[0] += a, hash[1] += b, hash[2] += c, hash[3] += d;
    hash[4] += e, hash[5] += f, hash[6] += g, hash[7] += h;
}

}  // namespace

// Needed before each message. The buffer is left as it is, since waitingBytes says how much of it
// counts.
void sha256Start(SSha256Context& context)
{
    context.compressedBytes = 0;
    context.waitingBytes = 0;
    std::memcpy(context.hash, kInitialHash, sizeof(kInitialHash));
}

// Leaves the byte counts alone; sha256Update adds 64 for each block itself.
void sha256Transform(SSha256Context& context, const uint8_t* data, size_t blocks)
{
    for (size_t i = 0; i < blocks; ++i) compressBlock(context.hash, data + 64 * i);
}

// Keeps fewer than 64 bytes waiting between calls. After 100 bytes, one block is compressed and 36
// wait; 30 more bring 28 to fill the buffer, which is compressed, and 2 wait.
void sha256Update(SSha256Context& context, const void* data, size_t length)
{
    // An empty update may come with a null pointer, which must not reach memcpy.
    if (length == 0) return;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    if (context.waitingBytes > 0) {
        const size_t take = std::min<size_t>(64 - context.waitingBytes, length);
        std::memcpy(context.buffer + context.waitingBytes, in, take);
        context.waitingBytes += static_cast<uint32_t>(take);
        in += take;
        length -= take;
        if (context.waitingBytes < 64) return;
        sha256Transform(context, context.buffer, 1);
        context.compressedBytes += 64;
        context.waitingBytes = 0;
    }
    const size_t blocks = length / 64;
    // Full blocks are hashed straight from the caller's memory, without passing through the
    // buffer.
    sha256Transform(context, in, blocks);
    context.compressedBytes += 64 * blocks;
    in += 64 * blocks;
    length -= 64 * blocks;
    std::memcpy(context.buffer, in, length);
    context.waitingBytes = static_cast<uint32_t>(length);
}

void sha256Final(SSha256Context& context, uint8_t digest[32])
{
    // Counts message bytes only, so it is taken before the padding goes in.
    const uint64_t bitLength = (context.compressedBytes + context.waitingBytes) * 8;
    // The 0x80 byte and the 8-byte length need 9 bytes: 55 waiting bytes just fit in 64, while 56
    // take a second block. The buffer must therefore have room for 128 bytes.
    const size_t blocks = context.waitingBytes > 55 ? 2 : 1;
    uint8_t* buffer = context.buffer;
    buffer[context.waitingBytes] = 0x80;
    // With 3 bytes waiting, 0x80 lies at 3 and the next 60 bytes are cleared.
    std::memset(buffer + context.waitingBytes + 1, 0, 64 * blocks - context.waitingBytes - 1);
    // The length goes in from the last byte backwards, highest byte first; for 3 bytes of message
    // the last byte is 24.
    for (int i = 0; i < 8; ++i) buffer[64 * blocks - 1 - i] = static_cast<uint8_t>(bitLength >> (8 * i));
    sha256Transform(context, buffer, blocks);
    // The context still holds the finished state, so sha256Start must come before it is used for
    // another message.
    for (int i = 0; i < 8; ++i) storeBigEndian(digest + 4 * i, context.hash[i]);
}

void sha256(const void* data, size_t length, uint8_t digest[32])
{
    SSha256Context context;
    sha256Start(context);
    sha256Update(context, data, length);
    sha256Final(context, digest);
}

}  // namespace Vurne
