/*
 * Reads timed weights and plays them forward on a millisecond clock. read gives the keys, start
 * resets the playback state, and each step advances the elapsed time and hands one weight on
 * unchanged, without blending neighbours.
 */
#include "Model/CLipTimeline.h"

#include <algorithm>

#include "ByteIO/CByteReader.h"
#include "Model/CModelCharacter.h"

namespace Vaskel {

namespace {

constexpr uint64_t kKeySize = 8;

}  // namespace

std::vector<SLipKey> CLipTimeline::read(const uint8_t* data, size_t size)
{
    ByteIO::CByteReader in(data, size);
    const int32_t count = in.i32();
    std::vector<SLipKey> keys;
    if (!in || count <= 0) return keys;
    // A count of 1000 with 20 bytes left gives 2 keys, so a false count cannot cause a huge
    // allocation.
    const uint64_t fitting = std::min<uint64_t>(static_cast<uint64_t>(count), in.remaining() / kKeySize);
    keys.resize(fitting);
    for (SLipKey& key : keys) {
        key.time = in.f32();
        key.weight = in.f32();
    }
    return keys;
}

void CLipTimeline::start(std::vector<SLipKey> keys, uint32_t nowMs)
{
    m_keys = std::move(keys);
    m_elapsed = 0.0f;
    m_index = 0;
    m_clockMs = nowMs;
}

void CLipTimeline::step(uint32_t nowMs, CModelCharacter& character)
{
    if (m_keys.empty()) return;
    const uint32_t passedMs = nowMs - m_clockMs;  // wraps with the clock
    m_elapsed += static_cast<float>(passedMs) * 0.001f;
    m_clockMs = nowMs;
    const size_t last = m_keys.size() - 1;
    // A single key has no interval: its weight is handed over once and the timeline ends.
    for (size_t i = m_index; i < last; ++i) {
        if (m_elapsed >= m_keys[i].time && m_keys[i + 1].time >= m_elapsed) {
            character.setMouseWeight(m_keys[i].weight);
            m_index = i;
            return;
        }
    }
    character.setMouseWeight(m_keys[last].weight);
    m_keys.clear();
    m_index = 0;
}

}  // namespace Vaskel
