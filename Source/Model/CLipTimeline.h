#pragma once
// CLipTimeline: a timeline of mouth weights played against the core's
// system clock (real time, not scaled), handing each frame's weight to a
// character. File layout, little-endian, no tag:
//
//   i32 key count n (0 or less: no keys)
//   n times: f32 time in seconds, f32 mouth weight
//
// A file shorter than its count gives the keys that fit. The elapsed time
// grows by the whole milliseconds between two steps, taken modulo 2^32, so
// it keeps its precision however long the machine has been running.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Model/SLipKey.h"

namespace Vaskel {

class CModelCharacter;

class CLipTimeline {
public:
    // The keys of a timeline file's bytes.
    static std::vector<SLipKey> read(const uint8_t* data, size_t size);

    // Replaces the keys and starts playing at the clock reading nowMs.
    void start(std::vector<SLipKey> keys, uint32_t nowMs);
    // One frame: hands the weight of the key whose interval holds the
    // elapsed time to the character; after the last interval it hands the
    // last key's weight and empties the timeline. Nothing while empty.
    void step(uint32_t nowMs, CModelCharacter& character);

    bool isEmpty() const { return m_keys.empty(); }
    const std::vector<SLipKey>& getKeys() const { return m_keys; }

private:
    std::vector<SLipKey> m_keys;
    float m_elapsed = 0.0f;  // s
    uint32_t m_clockMs = 0;  // system clock at the previous step
    size_t m_index = 0;      // key where the search starts
};

}  // namespace Vaskel
