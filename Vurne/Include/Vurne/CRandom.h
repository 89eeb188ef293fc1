#pragma once
// Mersenne twister (MT19937) random generator. Its whole state (624 words and
// the index into them) can be read and restored, so saved games replay the
// same draws.
#include <cstdint>

namespace Vurne {

class CRandom {
public:
    static constexpr uint32_t kStateWords = 624;

    CRandom();  // seeded with 5489, the generator's standard default
    void Seed(uint32_t seed);

    // The next raw 32-bit word.
    uint32_t GetUInt32();
    // Uniform in [a, b], both ends included; a > b is taken as [b, a].
    int GetInt(int a, int b);
    // Uniform in [a, b) (a when a == b).
    float GetFloat(float a, float b);

    // The index 0..624 of the next word; 624 means the words are used up.
    uint32_t GetMersenneTwisterCount() const { return m_index; }
    // A value above 624 (a damaged save) is clamped to 624, which forces a
    // regeneration before the next draw.
    void SetMersenneTwisterCount(uint32_t index);
    // Size in bytes of the state words: 2496.
    uint32_t GetMersenneTwisterSize() const { return kStateWords * 4; }
    // Copies the state words, little-endian, into out (GetMersenneTwisterSize bytes); 1 (0 for null).
    int GetMersenneTwister(void* out) const;
    // Restores the state words from GetMersenneTwisterSize bytes; 1 (0 for null).
    int SetMersenneTwister(const void* in);

private:
    void Regenerate();

    uint32_t m_state[kStateWords];
    uint32_t m_index = kStateWords;
};

}  // namespace Vurne
