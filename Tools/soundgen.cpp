// soundgen: writes the sample game's sounds with libsndfile, the same bytes
// on every run.
//
//   soundgen sounds FOLDER        tune.ogg (a looping tune, Ogg Vorbis),
//                                 chime.flac (a bell, FLAC) and click.wav
//                                 (a short tick, 16-bit WAV) into FOLDER
//   soundgen voice IN.wav OUT.opus  converts a spoken line (any rate, any
//                                 channels) to mono 24 kHz Ogg Opus
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CMemorySoundFile.h"
#include "COutputFiles.h"
#include "Platform/ToolSignals.h"
#include "ToolHelp.h"

namespace {

constexpr const char* kUsage =
    "usage: soundgen sounds FOLDER\n"
    "       soundgen voice IN.wav OUT.opus\n"
    "sounds: writes the sample game's tune.ogg, chime.flac and click.wav into FOLDER.\n"
    "voice: converts a spoken line to mono 24 kHz Ogg Opus.\n";
constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 48000;

// Adds the sound, encoded, to the output as path; false when it cannot be
// encoded or written (the failure named).
bool addSound(COutputFiles& output, const std::string& path, int format, int channels, int rate,
              const std::vector<float>& frames)
{
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    CMemorySoundFile sound(info);
    if (!sound.handle()) {
        std::fprintf(stderr, "soundgen: cannot write %s: %s\n", path.c_str(), sound.failure().c_str());
        return false;
    }
    const double quality = 0.4;
    sf_command(sound.handle(), SFC_SET_VBR_ENCODING_QUALITY, const_cast<double*>(&quality), sizeof quality);
    sf_command(sound.handle(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const auto count = static_cast<sf_count_t>(frames.size() / static_cast<size_t>(channels));
    const bool encoded = sf_writef_float(sound.handle(), frames.data(), count) == count;
    if (!encoded || !sound.finish()) {
        const std::string reason = encoded ? sound.failure() : sf_strerror(sound.handle());
        std::fprintf(stderr, "soundgen: cannot write %s: %s\n", path.c_str(), reason.c_str());
        return false;
    }
    return output.add(path, sound.bytes());
}

double noteHz(int semitonesFromA4)
{
    return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

// A plucked note: a few harmonics under a fast attack and an exponential decay.
void addNote(std::vector<float>& stereo, double startSeconds, double seconds, double hz, double level,
             double pan)
{
    const auto first = static_cast<size_t>(startSeconds * kRate);
    const auto length = static_cast<size_t>(seconds * kRate);
    for (size_t i = 0; i < length && first + i < stereo.size() / 2; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double envelope = std::min(1.0, t * 200.0) * std::exp(-t * 3.0 / seconds);
        const double wave =
            std::sin(2 * kPi * hz * t) + 0.3 * std::sin(4 * kPi * hz * t) + 0.1 * std::sin(6 * kPi * hz * t);
        const double sample = level * envelope * wave;
        stereo[(first + i) * 2] += static_cast<float>(sample * (1.0 - pan) * 0.5);
        stereo[(first + i) * 2 + 1] += static_cast<float>(sample * (1.0 + pan) * 0.5);
    }
}

// Eight bars of a calm arpeggio over a bass line; the last bar leads back to
// the first, so the file loops whole.
std::vector<float> tune()
{
    const double beat = 0.375;
    const int chords[4][3] = {{0, 4, 7}, {-3, 0, 4}, {-7, -3, 0}, {-5, -1, 2}};  // C, Am, F, G
    const int bars = 8;
    std::vector<float> stereo(static_cast<size_t>(bars * 4 * beat * kRate) * 2, 0.0f);
    for (int bar = 0; bar < bars; ++bar) {
        const int* chord = chords[bar % 4];
        const double barStart = bar * 4 * beat;
        addNote(stereo, barStart, 4 * beat, noteHz(chord[0] - 21), 0.35, 0.0);
        for (int step = 0; step < 8; ++step) {
            const int tone = chord[step % 3] + (step >= 3 && step < 6 ? 12 : 0) - 9;
            addNote(stereo, barStart + step * beat / 2, beat * 1.5, noteHz(tone), 0.18,
                    step % 2 ? 0.4 : -0.4);
        }
    }
    return stereo;
}

// A bell: inharmonic partials that ring for a second and a half.
std::vector<float> chime()
{
    const double seconds = 1.5;
    const double partials[][2] = {{1.0, 0.5}, {2.76, 0.25}, {5.4, 0.12}, {8.93, 0.06}};
    std::vector<float> stereo(static_cast<size_t>(seconds * kRate) * 2, 0.0f);
    for (size_t i = 0; i < stereo.size() / 2; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double sample = 0.0;
        for (const auto& [ratio, level] : partials)
            sample += level * std::exp(-t * 2.5 * ratio) * std::sin(2 * kPi * 880.0 * ratio * t);
        stereo[i * 2] = stereo[i * 2 + 1] = static_cast<float>(sample * std::min(1.0, t * 500.0));
    }
    return stereo;
}

// A 30 ms tick of filtered noise from a fixed seed.
std::vector<float> click()
{
    std::vector<float> mono(static_cast<size_t>(0.03 * kRate));
    uint32_t seed = 12345;
    double low = 0.0;
    for (size_t i = 0; i < mono.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = static_cast<double>(seed >> 8) / (1 << 24) * 2.0 - 1.0;
        low += 0.35 * (noise - low);
        mono[i] = static_cast<float>(0.6 * low * std::exp(-static_cast<double>(i) / kRate * 150.0));
    }
    return mono;
}

// The three take their places together, or none does.
int writeSounds(const std::string& folder)
{
    COutputFiles output("soundgen");
    const bool ok =
        addSound(output, folder + "/tune.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, kRate, tune()) &&
        addSound(output, folder + "/chime.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, kRate, chime()) &&
        addSound(output, folder + "/click.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, kRate, click()) &&
        output.commit();
    return ok ? 0 : 1;
}

// Mono, resampled linearly to 24 kHz (a rate Opus takes).
int convertVoice(const std::string& in, const std::string& out)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(in.c_str(), SFM_READ, &info);
    if (!file || info.channels < 1 || info.samplerate <= 0) {
        std::fprintf(stderr, "soundgen: cannot read %s\n", in.c_str());
        if (file) sf_close(file);
        return 1;
    }
    std::vector<float> frame(static_cast<size_t>(info.channels));
    std::vector<float> mono;
    while (sf_readf_float(file, frame.data(), 1) == 1) {
        float sum = 0.0f;
        for (float sample : frame) sum += sample;
        mono.push_back(sum / static_cast<float>(info.channels));
    }
    sf_close(file);
    const int rate = 24000;
    const double step = static_cast<double>(info.samplerate) / rate;
    std::vector<float> resampled;
    for (double position = 0.0; position + 1.0 < static_cast<double>(mono.size()); position += step) {
        const auto i = static_cast<size_t>(position);
        const double t = position - static_cast<double>(i);
        resampled.push_back(static_cast<float>(mono[i] + (mono[i + 1] - mono[i]) * t));
    }
    COutputFiles output("soundgen");
    const bool written =
        addSound(output, out, SF_FORMAT_OGG | SF_FORMAT_OPUS, 1, rate, resampled) && output.commit();
    return written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    Platform::InstallToolSignals();
    if (ToolHelp::isHelpRequest(argc, argv)) return ToolHelp::printHelp(kUsage);
    if (argc == 3 && std::strcmp(argv[1], "sounds") == 0) return writeSounds(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "voice") == 0) return convertVoice(argv[2], argv[3]);
    std::fputs(kUsage, stderr);
    return 2;
}
