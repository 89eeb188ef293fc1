/*
 * Holds decoded stereo frames in a ring between the thread that pushes and the mixer that pulls.
 * One mutex guards the ring, its head and its count, while gain and pause are atomics that are set
 * without taking it.
 */
#include "Movie/CMovieSoundBuffer.h"

#include <algorithm>

namespace Vurne {

CMovieSoundBuffer::CMovieSoundBuffer() : m_ring(static_cast<size_t>(kCapacityFrames) * kChannels, 0.0f) {}

void CMovieSoundBuffer::push(const float* frames, int count)
{
    if (count <= 0) return;
    std::lock_guard lock(m_mutex);
    const size_t capacity = kCapacityFrames;
    size_t n = static_cast<size_t>(count);
    if (n > capacity) {  // only the newest part fits
        frames += (n - capacity) * kChannels;
        n = capacity;
    }
    // Room is made by moving the head past the oldest frames before the tail is worked out. With
    // capacity 10, head 8 and count 9, pushing 3 drops 2: head 0, count 7, and the new frames go
    // to 7, 8 and 9.
    const size_t overflow = m_count + n > capacity ? m_count + n - capacity : 0;
    m_head = (m_head + overflow) % capacity;
    m_count -= overflow;
    size_t tail = (m_head + m_count) % capacity;
    for (size_t i = 0; i < n; ++i) {
        m_ring[tail * kChannels] = frames[i * kChannels];
        m_ring[tail * kChannels + 1] = frames[i * kChannels + 1];
        tail = (tail + 1) % capacity;
    }
    m_count += n;
}

void CMovieSoundBuffer::clear()
{
    std::lock_guard lock(m_mutex);
    m_head = 0;
    m_count = 0;
}

void CMovieSoundBuffer::setGain(float gain)
{
    m_gain.store(std::clamp(gain, 0.0f, 1.0f));
}

void CMovieSoundBuffer::setPaused(bool paused)
{
    m_paused.store(paused);
}

int CMovieSoundBuffer::bufferedFrames() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_count);
}

int CMovieSoundBuffer::pull(float* out, int frames)
{
    if (frames <= 0) return 0;
    // Silence goes in first, so a pause or a shortfall leaves zeros in the rest of the block. A
    // pause returns before the head moves, so buffered frames are kept.
    std::fill(out, out + static_cast<size_t>(frames) * kChannels, 0.0f);
    if (m_paused.load()) return 0;
    const float gain = m_gain.load();
    std::lock_guard lock(m_mutex);
    const size_t capacity = kCapacityFrames;
    const size_t n = std::min(m_count, static_cast<size_t>(frames));
    for (size_t i = 0; i < n; ++i) {
        const size_t at = ((m_head + i) % capacity) * kChannels;
        // Gain is applied on the way out, so a change also affects sound already buffered.
        out[i * kChannels] = m_ring[at] * gain;
        out[i * kChannels + 1] = m_ring[at + 1] * gain;
    }
    m_head = (m_head + n) % capacity;
    m_count -= n;
    return static_cast<int>(n);
}

}  // namespace Vurne
