/*
 * Encodes interleaved float samples into a sound file held in memory. libsndfile works through the
 * callbacks here, which treat an SOutput as a growable file with one position. encode opens it,
 * sets quality and clipping, writes the frames, closes it and gives an Ogg stream its fixed
 * serial. A failed open, short write or failed serial change gives an empty vector.
 */
#include "Vurne/CSoundEncoder.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

#include "Sound/OggStreamSerial.h"

namespace Vurne {

namespace {

// The serial of every Ogg stream written here (libsndfile would draw one
// from the clock): a file holds one stream, which needs no other to be told
// apart from, and the same sound is then always the same bytes.
constexpr uint32_t kOggStreamSerial = 0x5653'4B4C;

struct SOutput {
    std::vector<uint8_t> bytes;
    sf_count_t position = 0;
};

sf_count_t outputLength(void* user)
{
    return static_cast<sf_count_t>(static_cast<SOutput*>(user)->bytes.size());
}

// SEEK_SET keeps the base at 0. A target before the start is refused and the position stays; with
// 100 bytes, SEEK_END and -10 give 90.
sf_count_t outputSeek(sf_count_t offset, int whence, void* user)
{
    auto* output = static_cast<SOutput*>(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR) base = output->position;
    if (whence == SEEK_END) base = static_cast<sf_count_t>(output->bytes.size());
    if (base + offset < 0) return -1;
    output->position = base + offset;
    return output->position;
}

sf_count_t outputRead(void* out, sf_count_t count, void* user)
{
    auto* output = static_cast<SOutput*>(user);
    const auto size = static_cast<sf_count_t>(output->bytes.size());
    // A position past the end makes the difference negative, which the clamp turns into a read of
    // 0 bytes.
    const sf_count_t taken = std::clamp<sf_count_t>(size - output->position, 0, count);
    if (taken > 0) std::memcpy(out, output->bytes.data() + output->position, static_cast<size_t>(taken));
    output->position += taken;
    return taken;
}

sf_count_t outputWrite(const void* in, sf_count_t count, void* user)
{
    auto* output = static_cast<SOutput*>(user);
    // A write may overwrite and extend at once: 20 bytes at position 90 of 100 grow the vector to
    // 110.
    const auto end = static_cast<size_t>(output->position + count);
    if (output->bytes.size() < end) output->bytes.resize(end);
    std::memcpy(output->bytes.data() + output->position, in, static_cast<size_t>(count));
    output->position += count;
    return count;
}

sf_count_t outputTell(void* user)
{
    return static_cast<SOutput*>(user)->position;
}

int formatCode(CSoundEncoder::EFormat format)
{
    switch (format) {
        case CSoundEncoder::EFormat::Wav16:
            return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        case CSoundEncoder::EFormat::WavFloat:
            return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        case CSoundEncoder::EFormat::OggVorbis:
            return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        case CSoundEncoder::EFormat::Flac:
            return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        case CSoundEncoder::EFormat::Opus:
            return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    }
    return 0;
}

}  // namespace

std::vector<uint8_t> CSoundEncoder::encode(EFormat format, const std::vector<float>& frames, int channels,
                                           int sampleRate, double quality)
{
    if (channels < 1) return {};
    SF_VIRTUAL_IO io = {outputLength, outputSeek, outputRead, outputWrite, outputTell};
    SOutput output;
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = sampleRate;
    info.format = formatCode(format);
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &output);
    if (!file) return {};
    if (format == EFormat::OggVorbis || format == EFormat::Opus)
        sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    // Clipping keeps a full-scale float from wrapping in the integer formats.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // Samples that do not fill a last frame are left out: 7 floats in 2 channels make 3 frames.
    const auto count = static_cast<sf_count_t>(frames.size() / static_cast<size_t>(channels));
    const bool written = sf_writef_float(file, frames.data(), count) == count;
    // Closing writes out what libsndfile still holds, so the bytes are complete only after it.
    sf_close(file);
    if (!written) return {};
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG &&
        !SetOggStreamSerial(output.bytes, kOggStreamSerial))
        return {};
    // A plain return would copy a member of a local; std::move spares that.
    return std::move(output.bytes);
}

}  // namespace Vurne
