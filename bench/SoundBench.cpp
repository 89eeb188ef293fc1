// The mixer's cost: many whole-decoded voices with pan, volume and a
// frequency ratio, and streamed Ogg Vorbis voices against libsndfile's own
// decoding of the same files. Each iteration mixes one second (48,000
// frames): a time of 20 ms per iteration is 50 times real time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Sound/CMixer.h"
#include "Vurne/CSoundEncoder.h"

namespace {

using Vurne::CMixer;
using Vurne::CSoundDecoder;
using Vurne::CSoundEncoder;

constexpr int kSecond = 48000;

// Returns an interleaved stereo sine with both channels alike and a peak of 0.2; a frame takes two
// floats, so 48,000 frames give 96,000 values.
std::vector<float> tone(int frames, float hz)
{
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i)
        out[i * 2] = out[i * 2 + 1] = 0.2f * std::sin(6.2831853f * hz * static_cast<float>(i) / kSecond);
    return out;
}

// The length passed to pull counts frames, not floats, so the buffer must hold at least 96,000
// floats. DoNotOptimize keeps the compiler from treating the mixed samples as unused.
void mixSecond(CMixer& mixer, std::vector<float>& out)
{
    mixer.pull(out.data(), kSecond);
    benchmark::DoNotOptimize(out.data());
}

void BM_WholeVoices(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    auto bytes = std::make_shared<const std::vector<uint8_t>>(
        CSoundEncoder::encode(CSoundEncoder::EFormat::WavFloat, tone(kSecond * 2, 440.0f), 2, kSecond));
    // Decoded once, ahead of the timed loop; the voices are all opened on this same data, so
    // raising their number adds mixing work but no decoding here.
    auto data = CSoundDecoder::decodeWhole(bytes);
    CMixer mixer;
    for (int i = 0; i < voices; ++i) {
        const int channel = mixer.allocateChannel();
        mixer.openWhole(channel, data, 1, false);
        Vurne::CSoundChannel* sound = mixer.find(channel);
        sound->setVolume(0.5f);
        // Pans run over nine steps of 0.25: voice 0 gets -1, voice 4 gets 0, voice 8 gets 1, and
        // voice 9 starts again at -1.
        sound->setPan(static_cast<float>(i % 9) / 4.0f - 1.0f);
        sound->setFrequency(1.1f);
        sound->play({0, 0, 0}, 0);
    }
    std::vector<float> out(kSecond * 2);
    for (auto _ : state) mixSecond(mixer, out);
    // The library multiplies the 1.0 by the iteration count and divides by the measured CPU time:
    // 100 iterations in 2 s give 50 seconds of sound per second.
    state.counters["x_real_time"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WholeVoices)->Arg(128)->Unit(benchmark::kMillisecond);

// The pitch rises 20 Hz with each index, from 220 Hz at 0 to 520 Hz at 15, so the voices of one
// run stream different files.
std::shared_ptr<const std::vector<uint8_t>> oggFile(int index)
{
    return std::make_shared<const std::vector<uint8_t>>(
        CSoundEncoder::encode(CSoundEncoder::EFormat::OggVorbis,
                              tone(kSecond * 4, 220.0f + 20.0f * static_cast<float>(index)), 2, kSecond));
}

void BM_StreamedOggVoices(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    std::vector<std::shared_ptr<const std::vector<uint8_t>>> files;
    // Tones are generated and encoded here, before timing starts, so the encoder's cost stays out
    // of the figure.
    for (int i = 0; i < voices; ++i) files.push_back(oggFile(i));
    CMixer mixer;
    for (int i = 0; i < voices; ++i) {
        const int channel = mixer.allocateChannel();
        std::vector<std::unique_ptr<CSoundDecoder>> decoders;
        decoders.push_back(CSoundDecoder::open(files[static_cast<size_t>(i)]));
        mixer.openStream(channel, std::move(decoders), false);
        mixer.find(channel)->play({0, 0, 0}, 0);  // endless, so every second decodes
    }
    std::vector<float> out(kSecond * 2);
    for (auto _ : state) mixSecond(mixer, out);
}
BENCHMARK(BM_StreamedOggVoices)->Arg(16)->Unit(benchmark::kMillisecond);

// The reference: libsndfile decoding one second of each file by itself.
void BM_LibsndfileOggDecode(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<CSoundDecoder>> decoders;
    for (int i = 0; i < voices; ++i) decoders.push_back(CSoundDecoder::open(oggFile(i)));
    std::vector<float> out(kSecond * 2);
    for (auto _ : state) {
        for (auto& decoder : decoders) {
            // A short read means the four-second file has run out. The decoder then rewinds and
            // reads again over the partial data, so the buffer gets a full second from the start
            // of the file.
            if (decoder->read(out.data(), kSecond) < kSecond) {
                decoder->seek(0);
                decoder->read(out.data(), kSecond);
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
}
BENCHMARK(BM_LibsndfileOggDecode)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
