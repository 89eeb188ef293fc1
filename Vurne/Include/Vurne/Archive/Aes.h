#pragma once
// AES-256 (FIPS-197) and the CBC chains of the archive format.
//
// Two implementations give the same bytes: a table path that runs anywhere and
// a path on the processor's AES instructions. The hardware path is taken when
// `useAesInstructions` is set and the processor really reports the
// instructions, so a wrong flag can never reach an illegal instruction.
//
// Key and blocks are taken as FIPS-197 does: bytes in order, words big-endian.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Vurne {

constexpr int kAes256Rounds = 14;
constexpr size_t kAesBlockSize = 16;
constexpr size_t kAes256KeySize = 32;

// Set by the program's start-up when the processor reports the AES
// instructions (CPUID leaf 1, ECX bit 25); selects the hardware path.
extern std::atomic<bool> useAesInstructions;

// CPUID leaf 1, ECX bit 25.
bool cpuReportsAesInstructions();

// Hardware schedule: 15 round keys, in the order the rounds use them.
struct alignas(16) SAesNiSchedule {
    uint8_t roundKeys[15][16];
};

// Table schedule: 15 round keys of four words, plus the round count.
struct SAesTableSchedule {
    uint32_t words[60];
    int rounds;
};

// Hardware path. Callers must check cpuReportsAesInstructions() first.
void aesNiExpandKey256(const uint8_t key[32], SAesNiSchedule& encryptKeys);
int aesNiDecryptKeySchedule(SAesNiSchedule& decryptKeys, const uint8_t key[32]);
void aesNiDecryptBlock(const SAesNiSchedule& decryptKeys, const uint8_t in[16], uint8_t out[16]);
void aesNiEncryptBlock(const SAesNiSchedule& encryptKeys, const uint8_t in[16], uint8_t out[16]);
void aesNiCbcDecrypt(const SAesNiSchedule& decryptKeys, const uint8_t iv[16], uint8_t* data, size_t units);
void aesNiCbcEncrypt(const SAesNiSchedule& encryptKeys, const uint8_t iv[16], uint8_t* data, size_t units);

// Table path.
int aesSetEncryptKey256(uint32_t words[60], const uint8_t key[32]);
int aesSetDecryptKey256(uint32_t words[60], const uint8_t key[32]);
void aesDecryptBlock(const uint32_t words[60], int rounds, const uint8_t in[16], uint8_t out[16]);
void aesEncryptBlock(const uint32_t words[60], int rounds, const uint8_t in[16], uint8_t out[16]);

// One CBC chain in place over the first floor(length / 16) units of `data`,
// starting from `iv`; the last length mod 16 bytes are left as they are. The
// schedule is derived once per call. Safe on any thread.
void aesCbcDecrypt(const uint8_t key[32], const uint8_t iv[16], uint8_t* data, size_t length);
void aesCbcEncrypt(const uint8_t key[32], const uint8_t iv[16], uint8_t* data, size_t length);

}  // namespace Vurne
