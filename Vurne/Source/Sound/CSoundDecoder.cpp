/*
 * Decodes a sound file held in memory into interleaved stereo floats. libsndfile pulls the bytes
 * through the callbacks in g_memoryIo, which work on the decoder's own SMemory. open checks the
 * header and returns a ready decoder or null; read and seek then move through the file.
 * decodeWhole builds on open and read to collect a complete sound under a size cap.
 */
#include "CSoundDecoder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "Sound/SndfileFunctions.h"

namespace Vurne {

namespace {

// Rates outside this range are no real sound file; they would also make the
// resampling step absurd.
constexpr int kMinSampleRate = 1000;
constexpr int kMaxSampleRate = 768000;
constexpr int kMaxChannels = 64;
constexpr int64_t kReadChunkFrames = 4096;

using SMemory = CSoundDecoder::SMemory;

sf_count_t memoryLength(void* user)
{
    return static_cast<sf_count_t>(static_cast<SMemory*>(user)->bytes->size());
}

sf_count_t memorySeek(sf_count_t offset, int whence, void* user)
{
    auto* memory = static_cast<SMemory*>(user);
    const auto size = static_cast<sf_count_t>(memory->bytes->size());
    sf_count_t base = 0;
    if (whence == SEEK_CUR) base = memory->position;
    if (whence == SEEK_END) base = size;
    // Out-of-range targets are clamped; libsndfile then reads nothing there.
    if (offset > 0 && base > std::numeric_limits<sf_count_t>::max() - offset) return -1;
    // The check above rules out overflow in this sum. A target before the start is refused and
    // leaves the position as it was.
    const sf_count_t target = base + offset;
    if (target < 0) return -1;
    memory->position = std::min(target, size);
    return memory->position;
}

sf_count_t memoryRead(void* out, sf_count_t count, void* user)
{
    auto* memory = static_cast<SMemory*>(user);
    const auto size = static_cast<sf_count_t>(memory->bytes->size());
    const sf_count_t available = std::max<sf_count_t>(0, size - memory->position);
    // Near the end fewer bytes are handed over than asked for, and at the end 0; a negative count
    // also takes nothing.
    const sf_count_t taken = std::clamp<sf_count_t>(count, 0, available);
    if (taken > 0) std::memcpy(out, memory->bytes->data() + memory->position, static_cast<size_t>(taken));
    memory->position += taken;
    return taken;
}

// The callback table has a slot for writing, but files are opened only for reading, so this
// accepts no bytes.
sf_count_t memoryWrite(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t memoryTell(void* user)
{
    return static_cast<SMemory*>(user)->position;
}

SF_VIRTUAL_IO g_memoryIo = {memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};

}  // namespace

std::unique_ptr<CSoundDecoder> CSoundDecoder::open(SoundBytes bytes)
{
    if (!bytes || bytes->empty()) return nullptr;
    std::string failure;
    if (!LoadSndfile(failure)) return nullptr;
    std::unique_ptr<CSoundDecoder> decoder(new CSoundDecoder());
    decoder->m_memory.bytes = std::move(bytes);
    SF_INFO info{};
    // libsndfile keeps the address of m_memory for its callbacks, so the decoder must stay at one
    // place in memory while the file is open.
    decoder->m_file = sf_open_virtual(&g_memoryIo, SFM_READ, &info, &decoder->m_memory);
    if (!decoder->m_file) return nullptr;
    // Returning null from here on destroys the decoder, and its destructor closes the file.
    if (info.channels < 1 || info.channels > kMaxChannels || info.samplerate < kMinSampleRate ||
        info.samplerate > kMaxSampleRate)
        return nullptr;
    decoder->m_channels = info.channels;
    decoder->m_sampleRate = info.samplerate;
    // An implausible count becomes 0, which decodeWhole takes as unknown. The upper bound also
    // keeps its doubling far from overflow.
    decoder->m_headerFrames = info.frames > 0 && info.frames < (int64_t{1} << 40) ? info.frames : 0;
    return decoder;
}

std::shared_ptr<const SSoundData> CSoundDecoder::decodeWhole(const SoundBytes& bytes)
{
    std::unique_ptr<CSoundDecoder> decoder = open(bytes);
    if (!decoder) return nullptr;
    auto data = std::make_shared<SSoundData>();
    data->sampleRate = decoder->sampleRate();
    constexpr uint64_t kMaxFloats = kMaxDecodedBytes / sizeof(float);
    // Grown as frames arrive: the header's count may lie. A believable count
    // (within the cap, and at most 64 floats per byte of the file) sizes the
    // first allocation, one chunk over, so that the samples are written once
    // into fresh memory instead of again at every doubling and at the trim;
    // a lying one costs address space that is never written.
    const uint64_t expected = static_cast<uint64_t>(decoder->headerFrames()) * 2;
    // For example, 480000 expected floats are believed only if the file has at least 7500 bytes.
    if (expected > 0 && expected <= kMaxFloats && expected / 64 <= bytes->size())
        data->frames.reserve(static_cast<size_t>(expected) + kReadChunkFrames * 2);
    for (;;) {
        const size_t used = data->frames.size();
        // Makes room for a full chunk, then cuts back to what arrived, so the size always matches
        // the decoded samples.
        data->frames.resize(used + kReadChunkFrames * 2);
        const int64_t got = decoder->read(data->frames.data() + used, kReadChunkFrames);
        data->frames.resize(used + static_cast<size_t>(got) * 2);
        // Tested after each chunk, so the cap holds whatever the header claims, and memory passes
        // it by one chunk at most.
        if (data->frames.size() > kMaxFloats) return nullptr;
        // A short read marks the end: 10000 frames arrive as 4096, 4096 and 1808.
        if (got < kReadChunkFrames) break;
    }
    if (data->frames.empty()) return nullptr;
    const size_t spare = data->frames.capacity() - data->frames.size();
    // Trimming usually copies all samples, so it is done only when the spare room exceeds one
    // chunk plus an eighth of the data.
    if (spare > kReadChunkFrames * 2 + data->frames.size() / 8) data->frames.shrink_to_fit();
    return data;
}

CSoundDecoder::~CSoundDecoder()
{
    if (m_file) sf_close(m_file);
}

int64_t CSoundDecoder::read(float* out, int64_t frames)
{
    if (frames <= 0) return 0;
    // Stereo already has the output's layout and is decoded straight into out, without the scratch
    // copy.
    if (m_channels == 2) return std::max<sf_count_t>(0, sf_readf_float(m_file, out, frames));
    m_scratch.resize(static_cast<size_t>(frames) * static_cast<size_t>(m_channels));
    const int64_t got = std::max<sf_count_t>(0, sf_readf_float(m_file, m_scratch.data(), frames));
    for (int64_t i = 0; i < got; ++i) {
        const float* frame = m_scratch.data() + i * m_channels;
        out[2 * i] = frame[0];
        // Mono goes to both sides; of more than two channels the first two are kept and the rest
        // dropped.
        out[2 * i + 1] = m_channels == 1 ? frame[0] : frame[1];
    }
    return got;
}

bool CSoundDecoder::seek(int64_t frame)
{
    return sf_seek(m_file, std::max<int64_t>(0, frame), SEEK_SET) >= 0;
}

}  // namespace Vurne
