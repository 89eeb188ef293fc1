// AES-256 on the processor's AES instructions. Only these functions are built
// for the instruction set extension, so the rest of the program still runs on
// a baseline x86-64 processor; callers check cpuReportsAesInstructions() first.
#include <immintrin.h>

#include "Vurne/Archive/Aes.h"

// Expands an AES-256 key into fifteen round keys and runs 16-byte units through the AES rounds
// with them, singly or as a CBC chain over a buffer in place. Encryption uses the expanded
// schedule as it is, while decryption needs the reversed and transformed one from
// aesNiDecryptKeySchedule, so the two cannot be swapped. Nothing is kept between calls: a CBC call
// starts from the iv it is given and does not hand back its last chain value.
#define VURNE_AESNI __attribute__((target("aes,sse4.1")))

namespace Vurne {

namespace {

// One step of the AES-256 key expansion: the next even round key from the
// previous pair, with the round constant folded into `assist`.
VURNE_AESNI inline __m128i expandEven(__m128i previousEven, __m128i assist)
{
    // The top word of the assist result is the rotated and substituted last word of the previous
    // key, xored with the round constant. 0xFF copies it to all four words.
    assist = _mm_shuffle_epi32(assist, 0xFF);
    // The three shifted xors build a running xor: words a, b, c, d become a, a^b, a^b^c, a^b^c^d,
    // as the word-by-word key expansion would.
    __m128i t = _mm_slli_si128(previousEven, 4);
    previousEven = _mm_xor_si128(previousEven, t);
    t = _mm_slli_si128(t, 4);
    previousEven = _mm_xor_si128(previousEven, t);
    t = _mm_slli_si128(t, 4);
    previousEven = _mm_xor_si128(previousEven, t);
    return _mm_xor_si128(previousEven, assist);
}

// The odd round keys: SubWord without rotation and without a round constant.
VURNE_AESNI inline __m128i expandOdd(__m128i newEven, __m128i previousOdd)
{
    // 0xAA selects word 2 of the assist result, which holds the substituted last word before
    // rotation.
    const __m128i assist = _mm_shuffle_epi32(_mm_aeskeygenassist_si128(newEven, 0x00), 0xAA);
    __m128i t = _mm_slli_si128(previousOdd, 4);
    previousOdd = _mm_xor_si128(previousOdd, t);
    t = _mm_slli_si128(t, 4);
    previousOdd = _mm_xor_si128(previousOdd, t);
    t = _mm_slli_si128(t, 4);
    previousOdd = _mm_xor_si128(previousOdd, t);
    return _mm_xor_si128(previousOdd, assist);
}

// Round keys `index` and `index + 1`; the assist instruction takes its round
// constant as an immediate, hence the template.
template <int RoundConstant>
VURNE_AESNI inline void expandPair(__m128i* keys, int index)
{
    // The even key must come first, since the odd key is derived from it.
    keys[index] = expandEven(keys[index - 2], _mm_aeskeygenassist_si128(keys[index - 1], RoundConstant));
    keys[index + 1] = expandOdd(keys[index], keys[index - 1]);
}

VURNE_AESNI inline __m128i load(const uint8_t* p)
{
    // The unaligned forms let callers pass any byte address.
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
VURNE_AESNI inline void store(uint8_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

}  // namespace

VURNE_AESNI void aesNiExpandKey256(const uint8_t key[32], SAesNiSchedule& encryptKeys)
{
    __m128i keys[15];
    keys[0] = load(key);
    keys[1] = load(key + 16);
    expandPair<0x01>(keys, 2);
    expandPair<0x02>(keys, 4);
    expandPair<0x04>(keys, 6);
    expandPair<0x08>(keys, 8);
    expandPair<0x10>(keys, 10);
    expandPair<0x20>(keys, 12);
    // Round key 14 is the last, so only the even half of a pair is made; expandPair would write
    // keys[15], past the array.
    keys[14] = expandEven(keys[12], _mm_aeskeygenassist_si128(keys[13], 0x40));
    for (int i = 0; i < 15; ++i) store(encryptKeys.roundKeys[i], keys[i]);
}

VURNE_AESNI int aesNiDecryptKeySchedule(SAesNiSchedule& decryptKeys, const uint8_t key[32])
{
    SAesNiSchedule encrypt;
    aesNiExpandKey256(key, encrypt);
    // The rounds run backwards, so key 14 comes first and key 0 last. The inner keys go through
    // InvMixColumns because aesdec applies that step before adding its round key; the outer two
    // are used without it and stay plain.
    store(decryptKeys.roundKeys[0], load(encrypt.roundKeys[14]));
    for (int i = 1; i < kAes256Rounds; ++i)
        store(decryptKeys.roundKeys[i], _mm_aesimc_si128(load(encrypt.roundKeys[kAes256Rounds - i])));
    store(decryptKeys.roundKeys[14], load(encrypt.roundKeys[0]));
    // Writing through volatile keeps the compiler from dropping the clearing of a local that is
    // never read again.
    volatile uint8_t* wipe = &encrypt.roundKeys[0][0];
    for (size_t i = 0; i < sizeof(encrypt); ++i) wipe[i] = 0;
    return kAes256Rounds;
}

VURNE_AESNI void aesNiDecryptBlock(const SAesNiSchedule& decryptKeys, const uint8_t in[16], uint8_t out[16])
{
    // The input is loaded in full before the output is stored, so both may be the same buffer.
    __m128i x = _mm_xor_si128(load(in), load(decryptKeys.roundKeys[0]));
    for (int i = 1; i < kAes256Rounds; ++i) x = _mm_aesdec_si128(x, load(decryptKeys.roundKeys[i]));
    store(out, _mm_aesdeclast_si128(x, load(decryptKeys.roundKeys[14])));
}

VURNE_AESNI void aesNiEncryptBlock(const SAesNiSchedule& encryptKeys, const uint8_t in[16], uint8_t out[16])
{
    __m128i x = _mm_xor_si128(load(in), load(encryptKeys.roundKeys[0]));
    for (int i = 1; i < kAes256Rounds; ++i) x = _mm_aesenc_si128(x, load(encryptKeys.roundKeys[i]));
    store(out, _mm_aesenclast_si128(x, load(encryptKeys.roundKeys[14])));
}

// CBC decryption has no chain between the block deciphering steps, so eight
// units run interleaved to hide the instruction latency.
VURNE_AESNI void aesNiCbcDecrypt(const SAesNiSchedule& decryptKeys, const uint8_t iv[16], uint8_t* data,
                                 size_t units)
{
    __m128i keys[15];
    for (int i = 0; i < 15; ++i) keys[i] = load(decryptKeys.roundKeys[i]);
    __m128i previous = load(iv);
    constexpr size_t kLanes = 8;
    size_t unit = 0;
    // With 19 units, two passes take 16 and the loop below takes the other three.
    for (; unit + kLanes <= units; unit += kLanes) {
        uint8_t* p = data + unit * 16;
        __m128i cipher[kLanes], x[kLanes];
        for (size_t lane = 0; lane < kLanes; ++lane) {
            // The ciphertext is kept because the stores overwrite it in place, and the next unit
            // still has to be xored with it.
            cipher[lane] = load(p + lane * 16);
            x[lane] = _mm_xor_si128(cipher[lane], keys[0]);
        }
        for (int round = 1; round < kAes256Rounds; ++round)
            for (size_t lane = 0; lane < kLanes; ++lane) x[lane] = _mm_aesdec_si128(x[lane], keys[round]);
        for (size_t lane = 0; lane < kLanes; ++lane) x[lane] = _mm_aesdeclast_si128(x[lane], keys[14]);
        store(p, _mm_xor_si128(x[0], previous));
        for (size_t lane = 1; lane < kLanes; ++lane)
            store(p + lane * 16, _mm_xor_si128(x[lane], cipher[lane - 1]));
        // Carries the chain into the next group or the single-unit loop.
        previous = cipher[kLanes - 1];
    }
    for (; unit < units; ++unit) {
        uint8_t* p = data + unit * 16;
        const __m128i cipher = load(p);
        __m128i x = _mm_xor_si128(cipher, keys[0]);
        for (int round = 1; round < kAes256Rounds; ++round) x = _mm_aesdec_si128(x, keys[round]);
        store(p, _mm_xor_si128(_mm_aesdeclast_si128(x, keys[14]), previous));
        previous = cipher;
    }
}

VURNE_AESNI void aesNiCbcEncrypt(const SAesNiSchedule& encryptKeys, const uint8_t iv[16], uint8_t* data,
                                 size_t units)
{
    __m128i keys[15];
    for (int i = 0; i < 15; ++i) keys[i] = load(encryptKeys.roundKeys[i]);
    __m128i previous = load(iv);
    for (size_t unit = 0; unit < units; ++unit) {
        uint8_t* p = data + unit * 16;
        // Each unit takes in the ciphertext before it, so units cannot be interleaved here as in
        // decryption.
        __m128i x = _mm_xor_si128(_mm_xor_si128(load(p), previous), keys[0]);
        for (int round = 1; round < kAes256Rounds; ++round) x = _mm_aesenc_si128(x, keys[round]);
        previous = _mm_aesenclast_si128(x, keys[14]);
        store(p, previous);
    }
}

}  // namespace Vurne
