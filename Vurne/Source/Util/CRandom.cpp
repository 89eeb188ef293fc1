/*
 * Produces random numbers with the 32-bit Mersenne Twister (MT19937). Draws take words from a
 * state block in turn, and the block is remade when the index reaches its end. The integer and
 * float draws each use up exactly one word, so equal seeds and equal call orders give equal
 * results.
 */
#include "Vurne/CRandom.h"

#include <cmath>

namespace Vurne {

namespace {
constexpr uint32_t kMiddle = 397;
constexpr uint32_t kMatrixA = 0x9908B0DFu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7FFFFFFFu;
}  // namespace

CRandom::CRandom()
{
    Seed(5489u);
}

void CRandom::Seed(uint32_t seed)
{
    m_state[0] = seed;
    for (uint32_t i = 1; i < kStateWords; ++i)
        m_state[i] = 1812433253u * (m_state[i - 1] ^ (m_state[i - 1] >> 30)) + i;
    // An index at the end makes the next draw regenerate first, so raw seed words are never handed
    // out.
    m_index = kStateWords;
}

void CRandom::Regenerate()
{
    // The update works in place and must run upwards: once i + kMiddle wraps, it reads words
    // already renewed in this pass.
    for (uint32_t i = 0; i < kStateWords; ++i) {
        const uint32_t y = (m_state[i] & kUpperMask) | (m_state[(i + 1) % kStateWords] & kLowerMask);
        m_state[i] = m_state[(i + kMiddle) % kStateWords] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
    }
    m_index = 0;
}

uint32_t CRandom::GetUInt32()
{
    if (m_index >= kStateWords) Regenerate();
    uint32_t y = m_state[m_index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

int CRandom::GetInt(int a, int b)
{
    if (a > b) {
        const int t = a;
        a = b;
        b = t;
    }
    // One word per draw, scaled onto the span (exact for the full 2^32 span).
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(b) - a) + 1;
    // The high half of the product is the offset. For 1 to 6 the span is 6: word 0x80000000 gives
    // 3, so 4, and the largest word gives 5, so 6.
    const uint64_t offset = (static_cast<uint64_t>(GetUInt32()) * span) >> 32;
    return static_cast<int>(static_cast<int64_t>(a) + static_cast<int64_t>(offset));
}

float CRandom::GetFloat(float a, float b)
{
    // 24 random bits: every value of [0, 1) that a float holds evenly.
    const float unit = static_cast<float>(GetUInt32() >> 8) * (1.0f / 16777216.0f);
    const float value = a + (b - a) * unit;
    // Rounding can land on b itself for wide ranges; keep the end open.
    if (a < b && value >= b) return std::nextafter(b, a);
    // With a above b the range runs downwards, and b is still left out.
    if (a > b && value <= b) return std::nextafter(b, a);
    return value;
}

void CRandom::SetMersenneTwisterCount(uint32_t index)
{
    m_index = index > kStateWords ? kStateWords : index;
}

// Writes kStateWords * 4 bytes, low byte first on any machine. The index isn't included, so
// resuming mid-block also needs SetMersenneTwisterCount.
int CRandom::GetMersenneTwister(void* out) const
{
    if (!out) return 0;
    uint8_t* bytes = static_cast<uint8_t*>(out);
    for (uint32_t i = 0; i < kStateWords; ++i)
        for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<uint8_t>(m_state[i] >> (8 * b));
    return 1;
}

// Replaces the words but leaves the index where it was.
int CRandom::SetMersenneTwister(const void* in)
{
    if (!in) return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(in);
    for (uint32_t i = 0; i < kStateWords; ++i) {
        uint32_t word = 0;
        for (int b = 0; b < 4; ++b) word |= static_cast<uint32_t>(bytes[i * 4 + b]) << (8 * b);
        m_state[i] = word;
    }
    return 1;
}

}  // namespace Vurne
