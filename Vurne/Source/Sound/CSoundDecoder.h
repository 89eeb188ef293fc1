#pragma once
// CSoundDecoder: one libsndfile decoder reading a sound file (WAV, Ogg
// Vorbis, FLAC, Opus) from bytes in memory, delivering interleaved stereo
// float frames: mono is doubled, files of more channels give their first
// two. The bytes are shared, so a streamed channel's voices each own a
// decoder over one copy of the file.
#include <cstdint>
#include <memory>
#include <vector>

#include "SSoundData.h"

struct sf_private_tag;

namespace Vurne {

using SoundBytes = std::shared_ptr<const std::vector<uint8_t>>;

class CSoundDecoder {
public:
    // Decoding whole files stops here: a longer sound is refused.
    static constexpr uint64_t kMaxDecodedBytes = 512ull << 20;

    // Null when the bytes are no sound file libsndfile can read, or its
    // sample rate or channel count is unusable.
    static std::unique_ptr<CSoundDecoder> open(SoundBytes bytes);
    // The whole file decoded, or null (unreadable, or over kMaxDecodedBytes).
    static std::shared_ptr<const SSoundData> decodeWhole(const SoundBytes& bytes);

    ~CSoundDecoder();
    CSoundDecoder(const CSoundDecoder&) = delete;
    CSoundDecoder& operator=(const CSoundDecoder&) = delete;

    int sampleRate() const { return m_sampleRate; }
    // The header's frame count; 0 when it has none. Never trusted as the
    // size: decodeWhole only reserves by it when it is believable.
    int64_t headerFrames() const { return m_headerFrames; }
    // Up to `frames` stereo frames into out; the count read (0 at the end or
    // on a damaged stream).
    int64_t read(float* out, int64_t frames);
    bool seek(int64_t frame);

    // The read position inside the bytes, for libsndfile's callbacks.
    struct SMemory {
        SoundBytes bytes;
        int64_t position = 0;
    };

private:
    CSoundDecoder() = default;

    SMemory m_memory;
    sf_private_tag* m_file = nullptr;
    int m_channels = 0;
    int m_sampleRate = 0;
    int64_t m_headerFrames = 0;
    std::vector<float> m_scratch;  // one read of all the file's channels
};

}  // namespace Vurne
