// AES-256 table path and the CBC chains that choose between the two paths.
// The tables are computed at compile time from the field arithmetic of
// FIPS-197 rather than written out, so they cannot hold a typo.
#include "Vurne/Archive/Aes.h"

#include <cpuid.h>

#include <array>
#include <cstring>

namespace Vurne {

// Off at first, so both CBC functions take the table path until something sets it. It is read
// again on each call and can be switched at run time.
std::atomic<bool> useAesInstructions{false};

namespace {

constexpr uint8_t xtime(uint8_t x)
{
    // A bit shifted out at the top is folded back by the field polynomial: 0x80 becomes 0x1B.
    return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0));
}

// Shift-and-add multiplication where adding is XOR, so nothing carries. gfMul(0x80, 3) takes 0x80
// for bit 0 and xtime(0x80) = 0x1B for bit 1, giving 0x9B.
constexpr uint8_t gfMul(uint8_t a, uint8_t b)
{
    uint8_t product = 0;
    while (b) {
        if (b & 1) product ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return product;
}

constexpr uint8_t gfInverse(uint8_t x)
{
    // Zero has no inverse; the S-box needs it mapped to 0, which makes kSbox[0] 0x63.
    if (x == 0) return 0;
    // x^254 is the multiplicative inverse in GF(2^8).
    uint8_t result = 1;
    uint8_t power = x;
    // Square and multiply: power runs through x, x^2, x^4 and so on, and the set bits of 254
    // choose which of them enter the result.
    for (int exponent = 254; exponent; exponent >>= 1) {
        if (exponent & 1) result = gfMul(result, power);
        power = gfMul(power, power);
    }
    return result;
}

constexpr uint8_t rotl8(uint8_t x, int shift)
{
    return static_cast<uint8_t>((x << shift) | (x >> (8 - shift)));
}

constexpr std::array<uint8_t, 256> makeSbox()
{
    std::array<uint8_t, 256> box{};
    for (int i = 0; i < 256; ++i) {
        const uint8_t b = gfInverse(static_cast<uint8_t>(i));
        // The affine step of the S-box. For i = 1 the inverse is 1, the rotations XOR to 0x1F, and
        // 0x1F ^ 0x63 = 0x7C.
        box[i] = static_cast<uint8_t>(b ^ rotl8(b, 1) ^ rotl8(b, 2) ^ rotl8(b, 3) ^ rotl8(b, 4) ^ 0x63);
    }
    return box;
}

constexpr std::array<uint8_t, 256> kSbox = makeSbox();

constexpr std::array<uint8_t, 256> makeInverseSbox()
{
    std::array<uint8_t, 256> box{};
    // The S-box is a permutation, so this fills every slot exactly once.
    for (int i = 0; i < 256; ++i) box[kSbox[i]] = static_cast<uint8_t>(i);
    return box;
}

constexpr std::array<uint8_t, 256> kInverseSbox = makeInverseSbox();

// b0 lands in the top byte. Tables, key schedule and block loads all share this order, so a state
// word is one column with row 0 on top.
constexpr uint32_t word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    return (uint32_t(b0) << 24) | (uint32_t(b1) << 16) | (uint32_t(b2) << 8) | uint32_t(b3);
}

// shift must be 1 to 31: a shift of 0 would also shift left by 32, which is undefined. The table
// builders therefore treat k = 0 separately.
constexpr uint32_t rotr32(uint32_t x, int shift)
{
    return (x >> shift) | (x << (32 - shift));
}

// Round tables: column mixing folded into the S-box lookup, one table per byte position.
struct SRoundTables {
    uint32_t t[4][256];
};

constexpr SRoundTables makeEncryptTables()
{
    SRoundTables tables{};
    for (int i = 0; i < 256; ++i) {
        const uint8_t s = kSbox[i];
        // One S-box output times its column of the mixing matrix. For i = 0, s is 0x63 and w is
        // 0xC66363A5; table 1 holds it rotated by a byte, 0xA5C66363.
        const uint32_t w = word(gfMul(s, 2), s, s, gfMul(s, 3));
        for (int k = 0; k < 4; ++k) tables.t[k][i] = k ? rotr32(w, 8 * k) : w;
    }
    return tables;
}

constexpr SRoundTables makeDecryptTables()
{
    SRoundTables tables{};
    for (int i = 0; i < 256; ++i) {
        const uint8_t s = kInverseSbox[i];
        // The same layout with the inverse matrix's factors, over the inverse S-box.
        const uint32_t w = word(gfMul(s, 14), gfMul(s, 9), gfMul(s, 13), gfMul(s, 11));
        for (int k = 0; k < 4; ++k) tables.t[k][i] = k ? rotr32(w, 8 * k) : w;
    }
    return tables;
}

constexpr SRoundTables kTe = makeEncryptTables();
constexpr SRoundTables kTd = makeDecryptTables();

// One constant per multiple of 8 in the key expansion: i = 8 to 56 gives indexes 0 to 6.
constexpr uint32_t kRoundConstants[7] = {0x01000000, 0x02000000, 0x04000000, 0x08000000,
                                         0x10000000, 0x20000000, 0x40000000};

inline uint32_t loadBigEndian(const uint8_t* p)
{
    return word(p[0], p[1], p[2], p[3]);
}

inline void storeBigEndian(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

inline uint32_t subWord(uint32_t w)
{
    return word(kSbox[w >> 24], kSbox[(w >> 16) & 0xFF], kSbox[(w >> 8) & 0xFF], kSbox[w & 0xFF]);
}

inline uint8_t byteAt(uint32_t w, int index)
{
    return static_cast<uint8_t>(w >> (24 - 8 * index));
}

inline void xorBlock(uint8_t* target, const uint8_t* other)
{
    for (size_t i = 0; i < kAesBlockSize; ++i) target[i] ^= other[i];
}

bool hardwarePathAvailable()
{
    // The processor is asked once, on first use; the switch is read every time.
    static const bool reported = cpuReportsAesInstructions();
    // Relaxed order is enough because the flag publishes no other data.
    return reported && useAesInstructions.load(std::memory_order_relaxed);
}

// Wipes a key schedule once a chain is done with it.
void wipe(void* data, size_t size)
{
    // Writes through volatile must be kept, even though the schedule is not read again before it
    // goes out of scope.
    volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
    while (size--) *p++ = 0;
}

}  // namespace

bool cpuReportsAesInstructions()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Fails when the processor lacks leaf 1, which counts as no AES support.
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (ecx & (1u << 25)) != 0;
}

// Expands the key into 15 round keys of four words and returns the round count for
// aesEncryptBlock.
int aesSetEncryptKey256(uint32_t words[60], const uint8_t key[32])
{
    for (int i = 0; i < 8; ++i) words[i] = loadBigEndian(key + 4 * i);
    for (int i = 8; i < 60; ++i) {
        // Each word is the one eight back XORed with the previous word. That word is first rotated
        // left by a byte (right by 24), substituted and given a constant at multiples of 8, or
        // only substituted halfway between them.
        uint32_t temp = words[i - 1];
        if (i % 8 == 0)
            temp = subWord(rotr32(temp, 24)) ^ kRoundConstants[i / 8 - 1];
        else if (i % 8 == 4)
            temp = subWord(temp);
        words[i] = words[i - 8] ^ temp;
    }
    return kAes256Rounds;
}

// Builds the schedule aesDecryptBlock needs. It is not interchangeable with the encryption
// schedule, as the order and the inner keys differ.
int aesSetDecryptKey256(uint32_t words[60], const uint8_t key[32])
{
    aesSetEncryptKey256(words, key);
    // Reverse the order of the 15 round keys.
    for (int i = 0, j = 4 * kAes256Rounds; i < j; i += 4, j -= 4)
        for (int k = 0; k < 4; ++k) {
            // Swaps round key 0 with 14, 1 with 13 and so on; key 7 stays in the middle.
            const uint32_t t = words[i + k];
            words[i + k] = words[j + k];
            words[j + k] = t;
        }
    // Equivalent inverse cipher: inverse column mixing on the inner round keys.
    for (int i = 4; i < 4 * kAes256Rounds; ++i) {
        const uint32_t w = words[i];
        // kTd starts with the inverse S-box, so looking up kSbox first cancels it and leaves only
        // the column mixing. The first and last round keys are skipped because no mixing stands
        // between them and the data.
        words[i] = kTd.t[0][kSbox[byteAt(w, 0)]] ^ kTd.t[1][kSbox[byteAt(w, 1)]] ^
                   kTd.t[2][kSbox[byteAt(w, 2)]] ^ kTd.t[3][kSbox[byteAt(w, 3)]];
    }
    return kAes256Rounds;
}

void aesEncryptBlock(const uint32_t words[60], int rounds, const uint8_t in[16], uint8_t out[16])
{
    const uint32_t* rk = words;
    // The whole input is loaded before anything is stored, so in and out may be the same block;
    // aesCbcEncrypt relies on it.
    uint32_t s0 = loadBigEndian(in) ^ rk[0], s1 = loadBigEndian(in + 4) ^ rk[1];
    uint32_t s2 = loadBigEndian(in + 8) ^ rk[2], s3 = loadBigEndian(in + 12) ^ rk[3];
    for (int round = 1; round < rounds; ++round) {
        rk += 4;
        // Taking each byte from the next column along performs the row shift; the tables do
        // substitution and mixing.
        const uint32_t t0 = kTe.t[0][s0 >> 24] ^ kTe.t[1][(s1 >> 16) & 0xFF] ^ kTe.t[2][(s2 >> 8) & 0xFF] ^
                            kTe.t[3][s3 & 0xFF] ^ rk[0];
        const uint32_t t1 = kTe.t[0][s1 >> 24] ^ kTe.t[1][(s2 >> 16) & 0xFF] ^ kTe.t[2][(s3 >> 8) & 0xFF] ^
                            kTe.t[3][s0 & 0xFF] ^ rk[1];
        const uint32_t t2 = kTe.t[0][s2 >> 24] ^ kTe.t[1][(s3 >> 16) & 0xFF] ^ kTe.t[2][(s0 >> 8) & 0xFF] ^
                            kTe.t[3][s1 & 0xFF] ^ rk[2];
        const uint32_t t3 = kTe.t[0][s3 >> 24] ^ kTe.t[1][(s0 >> 16) & 0xFF] ^ kTe.t[2][(s1 >> 8) & 0xFF] ^
                            kTe.t[3][s2 & 0xFF] ^ rk[3];
        // The state changes only after all four columns are computed, since each reads all four
        // old words.
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    rk += 4;
    const uint32_t state[4] = {s0, s1, s2, s3};
    for (int column = 0; column < 4; ++column) {
        // The last round has no column mixing, so it uses the plain S-box instead of kTe.
        const uint32_t w =
            word(kSbox[state[column] >> 24], kSbox[(state[(column + 1) & 3] >> 16) & 0xFF],
                 kSbox[(state[(column + 2) & 3] >> 8) & 0xFF], kSbox[state[(column + 3) & 3] & 0xFF]);
        storeBigEndian(out + 4 * column, w ^ rk[column]);
    }
}

void aesDecryptBlock(const uint32_t words[60], int rounds, const uint8_t in[16], uint8_t out[16])
{
    const uint32_t* rk = words;
    uint32_t s0 = loadBigEndian(in) ^ rk[0], s1 = loadBigEndian(in + 4) ^ rk[1];
    uint32_t s2 = loadBigEndian(in + 8) ^ rk[2], s3 = loadBigEndian(in + 12) ^ rk[3];
    for (int round = 1; round < rounds; ++round) {
        rk += 4;
        // Rows shift the opposite way to encryption, so the columns are taken as 0, 3, 2, 1.
        const uint32_t t0 = kTd.t[0][s0 >> 24] ^ kTd.t[1][(s3 >> 16) & 0xFF] ^ kTd.t[2][(s2 >> 8) & 0xFF] ^
                            kTd.t[3][s1 & 0xFF] ^ rk[0];
        const uint32_t t1 = kTd.t[0][s1 >> 24] ^ kTd.t[1][(s0 >> 16) & 0xFF] ^ kTd.t[2][(s3 >> 8) & 0xFF] ^
                            kTd.t[3][s2 & 0xFF] ^ rk[1];
        const uint32_t t2 = kTd.t[0][s2 >> 24] ^ kTd.t[1][(s1 >> 16) & 0xFF] ^ kTd.t[2][(s0 >> 8) & 0xFF] ^
                            kTd.t[3][s3 & 0xFF] ^ rk[2];
        const uint32_t t3 = kTd.t[0][s3 >> 24] ^ kTd.t[1][(s2 >> 16) & 0xFF] ^ kTd.t[2][(s1 >> 8) & 0xFF] ^
                            kTd.t[3][s0 & 0xFF] ^ rk[3];
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    rk += 4;
    const uint32_t state[4] = {s0, s1, s2, s3};
    for (int column = 0; column < 4; ++column) {
        const uint32_t w =
            word(kInverseSbox[state[column] >> 24], kInverseSbox[(state[(column + 3) & 3] >> 16) & 0xFF],
                 kInverseSbox[(state[(column + 2) & 3] >> 8) & 0xFF],
                 kInverseSbox[state[(column + 1) & 3] & 0xFF]);
        storeBigEndian(out + 4 * column, w ^ rk[column]);
    }
}

// Decrypts in place. The caller's iv is not updated, so a later call continuing the chain must be
// given the last ciphertext block of this one.
void aesCbcDecrypt(const uint8_t key[32], const uint8_t iv[16], uint8_t* data, size_t length)
{
    // Only whole blocks are processed: with length 20 the first 16 bytes change and the last 4
    // stay as they were.
    const size_t units = length / kAesBlockSize;
    if (units == 0) return;
    if (hardwarePathAvailable()) {
        SAesNiSchedule schedule;
        aesNiDecryptKeySchedule(schedule, key);
        aesNiCbcDecrypt(schedule, iv, data, units);
        wipe(&schedule, sizeof(schedule));
        return;
    }
    SAesTableSchedule schedule;
    schedule.rounds = aesSetDecryptKey256(schedule.words, key);
    uint8_t previous[kAesBlockSize], cipher[kAesBlockSize];
    std::memcpy(previous, iv, kAesBlockSize);
    for (size_t unit = 0; unit < units; ++unit) {
        uint8_t* block = data + unit * kAesBlockSize;
        // Decryption overwrites the block, but its ciphertext is still needed to unmask the next
        // one.
        std::memcpy(cipher, block, kAesBlockSize);
        aesDecryptBlock(schedule.words, schedule.rounds, cipher, block);
        xorBlock(block, previous);
        std::memcpy(previous, cipher, kAesBlockSize);
    }
    wipe(&schedule, sizeof(schedule));
}

void aesCbcEncrypt(const uint8_t key[32], const uint8_t iv[16], uint8_t* data, size_t length)
{
    const size_t units = length / kAesBlockSize;
    if (units == 0) return;
    if (hardwarePathAvailable()) {
        SAesNiSchedule schedule;
        aesNiExpandKey256(key, schedule);
        aesNiCbcEncrypt(schedule, iv, data, units);
        wipe(&schedule, sizeof(schedule));
        return;
    }
    SAesTableSchedule schedule;
    schedule.rounds = aesSetEncryptKey256(schedule.words, key);
    const uint8_t* previous = iv;
    for (size_t unit = 0; unit < units; ++unit) {
        uint8_t* block = data + unit * kAesBlockSize;
        // Chaining comes before the cipher here and after it in decryption.
        xorBlock(block, previous);
        aesEncryptBlock(schedule.words, schedule.rounds, block, block);
        // A pointer suffices, as the finished ciphertext stays unchanged in the buffer.
        previous = block;
    }
    wipe(&schedule, sizeof(schedule));
}

}  // namespace Vurne
