// The sound device as a pull function: files of every format opened by name,
// gain and balance, loops, frequency ratios, 3D attenuation and pan, natural
// ends, pulse and amplitude, effects, and malformed files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "GuardedChild.h"
#include "Sound/CSoundDevice.h"
#include "SoundTestFiles.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "Util/RecordingFailures.h"
#include "Vurne/FileSystemFactory.h"
#include "Vurne/IFileSystem.h"

namespace {

using SoundTestFiles::makeFrames;
using Vurne::CSoundDevice;
using Vurne::CSoundEncoder;

// Plays small generated sound files through a real device and compares the samples that come out
// with values worked out by hand. The fixture writes the files into a temporary folder and opens
// channels on them; a test then applies its settings, starts a voice with play and takes the
// output with pull. No test plays to real hardware: time moves only as frames are pulled, or as
// the frame clock is told of it, so positions and ends are exact to the frame. The device keeps
// its state between pulls, so the order of calls within a test matters.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Each test gets its own device, file system and folder. The two files from SetUp suit different
// questions: the constant one shows gain, because position does not matter in it, and the ramp
// shows position, because each frame has its own value.
class SoundDeviceTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir = TestPaths::makeTempDir("sound");
        m_fileSystem = Vurne::CreatePlainFileSystem();
        device = new CSoundDevice(CSoundDevice::EOutput::FrameClock, m_fileSystem);
        // A constant 0.5 on the left and 0.25 on the right, 1,000 frames at 48 kHz.
        write("constant.wav",
              CSoundEncoder::encode(CSoundEncoder::EFormat::WavFloat,
                                    makeFrames(1000, 2, [](int, int c) { return c == 0 ? 0.5f : 0.25f; }), 2,
                                    48000));
        // Frame i holds i / 1024 on both sides: what plays tells where it came from.
        write("ramp.wav",
              CSoundEncoder::encode(CSoundEncoder::EFormat::WavFloat,
                                    makeFrames(100, 2, [](int i, int) { return i / 1024.0f; }), 2, 48000));
    }
    // The device was made with the file system, so it is released first.
    void TearDown() override
    {
        device->Release();
        m_fileSystem->Release();
    }

    // Replaces a file of the same name, and returns the full path that the device's calls take.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        TestFiles::writeBytes(m_dir / name, bytes);
        return path(name);
    }
    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    // A new channel opened on the file, or -1.
    int openChannel(const std::string& name, int isStream = 0, int voices = 1, bool positioned = false)
    {
        // Opening needs a channel that is already allocated. Ids are above zero, so the -1 given
        // for a failed open cannot be mistaken for one.
        const int channel = device->allocateChannel(-4096, -1);
        const int result = positioned ? device->open3D(path(name).c_str(), isStream, channel, voices, 1)
                                      : device->open(path(name).c_str(), isStream, channel, voices, 1);
        return result < 0 ? -1 : channel;
    }
    // The output is interleaved stereo: frame i has its left sample at out[2 * i] and its right
    // one at out[2 * i + 1]. Each call carries on where the last one ended, so a pull whose result
    // is dropped still moves the voices forward.
    std::vector<float> pull(int frames)
    {
        std::vector<float> out(static_cast<size_t>(frames) * 2);
        device->pull(out.data(), frames);
        return out;
    }

    CSoundDevice* device = nullptr;

private:
    std::filesystem::path m_dir;
    Vurne::IFileSystem* m_fileSystem = nullptr;
};

TEST_F(SoundDeviceTest, GainAndBalance)
{
    struct SCase {
        const char* name;
        float volume, pan;
        float left, right;
    };
    // Panning only turns down the side it moves away from. With pan 0.5 the left is 0.5 * (1 -
    // 0.5) = 0.25 and the right stays 0.25; pan -7 is held to -1, which leaves 0.25 * (1 - 1) = 0
    // on the right. A NaN leaves the setting at its default, so those rows equal "unity".
    const SCase cases[] = {
        {"unity", 1.0f, 0.0f, 0.5f, 0.25f},
        {"half", 0.5f, 0.0f, 0.25f, 0.125f},
        {"negative_volume_is_silence", -1.0f, 0.0f, 0.0f, 0.0f},
        {"pan_right_halves_left", 1.0f, 0.5f, 0.25f, 0.25f},
        {"pan_left_full", 1.0f, -1.0f, 0.5f, 0.0f},
        {"pan_beyond_range_clamped", 1.0f, -7.0f, 0.5f, 0.0f},
        {"nan_volume_ignored", kNaN, 0.0f, 0.5f, 0.25f},
        {"nan_pan_ignored", 1.0f, kNaN, 0.5f, 0.25f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int channel = openChannel("constant.wav");
        ASSERT_GT(channel, 0);
        device->setVolume(channel, c.volume, -1);
        device->setPan(channel, c.pan, -1);
        device->play(channel, 1, 0, 0, 0);
        const std::vector<float> out = pull(10);
        // Samples 18 and 19 are the left and right of the tenth and last frame pulled. The values
        // are sums of few powers of two, so exact comparison is fine.
        EXPECT_EQ(out[18], c.left);
        EXPECT_EQ(out[19], c.right);
        device->close(channel);
    }
}

TEST_F(SoundDeviceTest, LoopsPlayTheirPassesInOrder)
{
    struct SCase {
        const char* name;
        // The mode is the number of passes, with 0 for endless; start and end are frames, and end
        // itself is not played.
        int mode, start, end;
        std::vector<std::pair<int, int>> segments;  // [first, last] frames in play order
    };
    // The first pass starts at the file's beginning, not at the loop start, and the last one runs
    // on to the file's end. With 3, 20, 50 that is frames 0 to 49, 20 to 49 and 20 to 99: 50 + 30
    // + 80 = 160 frames.
    const SCase cases[] = {
        {"once", 1, 0, 0, {{0, 99}}},
        {"three_passes", 3, 20, 50, {{0, 49}, {20, 49}, {20, 99}}},
        {"end_past_the_file_clamped", 2, 90, 5000, {{0, 99}, {90, 99}}},
        {"start_not_before_end_loops_all", 2, 60, 60, {{0, 99}, {0, 99}}},
        {"endless", 0, 10, 20, {{0, 19}, {10, 19}, {10, 19}, {10, 19}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int channel = openChannel("ramp.wav");
        device->play(channel, c.mode, c.start, c.end, 0);
        std::vector<float> expected;
        for (const auto& [first, last] : c.segments)
            for (int i = first; i <= last; ++i) expected.push_back(i / 1024.0f);
        // One frame more than expected is pulled, to see what follows the last pass: silence for a
        // counted loop, more sound for an endless one.
        const std::vector<float> out = pull(static_cast<int>(expected.size()) + 1);
        for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(out[i * 2], expected[i]) << "frame " << i;
        if (c.mode != 0) {
            EXPECT_EQ(out[expected.size() * 2], 0.0f) << "silence after the last pass";
            EXPECT_EQ(device->isPlaying(channel, -1), 0) << "a natural end stops the voice";
        } else {
            EXPECT_EQ(device->isPlaying(channel, -1), 1);
        }
        device->close(channel);
    }
}

TEST_F(SoundDeviceTest, FrequencyRatioResamplesLinearly)
{
    // The same ramp at half the device's rate: at ratio 1 it must advance 24000 / 48000 = 0.5 file
    // frames per output frame.
    write("ramp24k.wav",
          CSoundEncoder::encode(CSoundEncoder::EFormat::WavFloat,
                                makeFrames(100, 2, [](int i, int) { return i / 1024.0f; }), 2, 24000));
    struct SCase {
        const char* name;
        const char* file;
        float ratio;
        double step;  // file frames per output frame
    };
    const SCase cases[] = {
        {"double_speed", "ramp.wav", 2.0f, 2.0},      {"half_speed", "ramp.wav", 0.5f, 0.5},
        {"ratio_1_1", "ramp.wav", 1.1f, 1.1f},        {"half_rate_file", "ramp24k.wav", 1.0f, 0.5},
        {"nan_ratio_ignored", "ramp.wav", kNaN, 1.0}, {"ratio_clamped_to_64", "ramp.wav", 1000.0f, 64.0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int channel = openChannel(c.file);
        device->setFrequency(channel, c.ratio, -1);
        device->play(channel, 1, 0, 0, 0);
        const std::vector<float> out = pull(40);
        for (int k = 0; k < 40; ++k) {
            // On a ramp, linear interpolation gives position / 1024 between frames too: at half
            // speed, output frame 3 is at position 1.5 and must hold 1.5 / 1024.
            const double position = k * c.step;
            const double expected = position < 99 ? position / 1024.0 : 0.0;
            // Frame 99 is the last of the file and has no successor to blend with, so the
            // comparison stops before it. At 64 frames a step that leaves only output frames 0 and
            // 1, at positions 0 and 64.
            if (position >= 99) break;
            ASSERT_NEAR(out[k * 2], expected, 2e-6) << "output frame " << k;
        }
        device->close(channel);
    }
}

TEST_F(SoundDeviceTest, EveryFormatDecodesStreamedAndWhole)
{
    for (const auto& format : SoundTestFiles::kFormats) {
        SCOPED_TRACE(format.name);
        const std::vector<float> tone = SoundTestFiles::sine(12000, 48000, 440.0f, 0.5f);
        const std::string name = std::string("tone") + format.extension;
        write(name, CSoundEncoder::encode(format.format, tone, 2, 48000));
        std::vector<float> results[2];
        for (int isStream = 0; isStream < 2; ++isStream) {
            const int channel = openChannel(name, isStream);
            ASSERT_GT(channel, 0);
            // 12,000 frames at 48 kHz last 250 ms; the margin leaves room for a format that does
            // not keep the exact length.
            EXPECT_NEAR(device->getTotalTime(channel), 250, 10);
            device->play(channel, 1, 0, 0, 0);
            results[isStream] = pull(12000);
            // Pulse is the peak level and amplitude the root mean square, which for a sine is the
            // peak divided by the square root of 2, here about 0.354. Both are read before the
            // next pull, because they describe what is sounding and the pulse falls to 0 once the
            // voice has ended.
            const float pulse = device->getPulse(channel, 0);
            const float amplitude = device->getAmplitude(channel, 0);
            EXPECT_NEAR(pulse, 0.5f, format.lossy ? 0.1f : 0.001f);
            EXPECT_NEAR(amplitude, 0.5f / std::sqrt(2.0f), format.lossy ? 0.05f : 0.002f);
            // 50 ms more, so that a voice with some frames left still comes to its natural end.
            pull(2400);
            EXPECT_EQ(device->isPlaying(channel, -1), 0) << "ended by itself";
            EXPECT_EQ(device->getPulse(channel, 0), 0.0f);
            device->close(channel);
        }
        EXPECT_EQ(results[0], results[1]) << "streamed and whole decoding give the same samples";
        if (!format.lossy) {
            // The step of 97 is odd, so the samples checked alternate between left and right. A
            // 16-bit sample step is about 3e-5, which fits the tolerance.
            for (size_t i = 0; i < tone.size(); i += 97) ASSERT_NEAR(results[0][i], tone[i], 1e-4f) << i;
        }
    }
}

TEST_F(SoundDeviceTest, PositionedVoicesAttenuateAndPanFromTheListener)
{
    struct SCase {
        const char* name;
        Vurne::Vector3D source, listener, rotation;
        float left, right;  // gains of the mono mix
    };
    // Gain is 1 / distance, but no more than 1 when closer than one unit. A source 3 units to the
    // right gives 1/3 on the right alone; turning the listener by 180 degrees about the second
    // axis moves it to the left. From z = -2 to z = 2 the distance is 4, so both sides get 0.25.
    const SCase cases[] = {
        {"on_the_right", {3, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0.0f, 1.0f / 3.0f},
        {"ahead_inside_unit_distance", {0, 0, 0.5f}, {0, 0, 0}, {0, 0, 0}, 1.0f, 1.0f},
        {"behind_a_turned_listener", {3, 0, 0}, {0, 0, 0}, {0, 180, 0}, 1.0f / 3.0f, 0.0f},
        {"listener_moved", {0, 0, 2}, {0, 0, -2}, {0, 0, 0}, 0.25f, 0.25f},
    };
    // A positioned voice mixes its channels to one before panning: 0.375 here, so "on_the_right"
    // must give 0.125.
    const float mono = (0.5f + 0.25f) * 0.5f;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int channel = openChannel("constant.wav", 0, 1, true);
        device->setPosition3D(channel, &c.source);
        // The listener belongs to the device, not to a channel, so each case sets both values
        // again; otherwise the turn of one case would carry over into the next.
        device->setListenerPosition(&c.listener);
        device->setListenerRotation(&c.rotation);
        device->play(channel, 1, 0, 0, 0);
        const std::vector<float> out = pull(4);
        EXPECT_NEAR(out[4], mono * c.left, 1e-6f);
        EXPECT_NEAR(out[5], mono * c.right, 1e-6f);
        device->close(channel);
    }
}

TEST_F(SoundDeviceTest, VoicesOverlapAndPauseSeekAndStopAct)
{
    const int channel = openChannel("ramp.wav", 0, 3);
    device->play(channel, 1, 0, 0, 0);
    pull(10);
    // Voice 0 has reached frame 10 when voice 1 starts at frame 0, so the next frame is the sum of
    // both ramps.
    device->play(channel, 1, 0, 0, 1);
    std::vector<float> out = pull(1);
    EXPECT_FLOAT_EQ(out[0], (10 + 0) / 1024.0f) << "two voices add";
    device->play(channel, 1, 0, 0, 7);  // no such voice: ignored

    device->pause(channel, -1);
    EXPECT_EQ(device->isPlaying(channel, -1), 0) << "paused voices do not count as playing";
    EXPECT_EQ(device->isPaused(channel, -1), 1);
    EXPECT_EQ(pull(1)[0], 0.0f);
    // Seek takes milliseconds, 1 ms being 48 frames, and moves both started voices. After the
    // resume each gives 48 / 1024, hence the factor 2 below.
    device->seek(channel, 1);  // 48 frames
    EXPECT_EQ(device->isPaused(channel, -1), 1) << "a seek does not resume";
    device->resume(channel, -1);
    EXPECT_FLOAT_EQ(pull(1)[0], 2 * 48 / 1024.0f);
    // One frame after the seek the position is 49 frames, about 1.02 ms, which is reported in
    // whole milliseconds.
    EXPECT_EQ(device->getPlayTime(channel), 1);

    device->stop(channel, -1);
    EXPECT_EQ(device->isPlaying(channel, -1) + device->isPaused(channel, -1), 0);
    // Two seeks on a stopped channel: the later one counts, so the play starts at frame 48 and not
    // at 0.
    device->seek(channel, 0);
    device->seek(channel, 1);
    device->play(channel, 1, 0, 0, 2);
    EXPECT_FLOAT_EQ(pull(1)[0], 48 / 1024.0f) << "a seek while stopped sets where the next play starts";
    device->stop(channel, -1);
    // The start position was used up by the play before, so this one begins at frame 0.
    device->play(channel, 1, 0, 0, 2);
    EXPECT_FLOAT_EQ(pull(1)[0], 0.0f) << "only the next play";
}

TEST_F(SoundDeviceTest, NeutralEffectsAreBitIdenticalAndStopCutsTails)
{
    write("tone.wav", CSoundEncoder::encode(CSoundEncoder::EFormat::WavFloat,
                                            SoundTestFiles::sine(4800, 48000, 440.0f, 0.5f), 2, 48000));
    // Each render opens a new channel, so effects of one case cannot reach the next. It pulls
    // 9,600 frames of a 4,800-frame tone: the second half holds nothing but what an effect adds.
    auto render = [&](const std::function<void(int)>& effects) {
        const int channel = openChannel("tone.wav");
        effects(channel);
        device->play(channel, 1, 0, 0, 0);
        std::vector<float> out = pull(9600);
        device->close(channel);
        return out;
    };
    const std::vector<float> plain = render([](int) {});
    struct SCase {
        const char* name;
        std::function<void(int)> apply;
        bool neutral;
    };
    // A neutral row must give the plain render unchanged, whether the effect is mixed at nothing,
    // switched off, cleared after an audible setting, or refused because of a NaN. The other rows
    // must change it.
    const SCase cases[] = {
        {"echo_dry", [&](int ch) { device->setEcho(ch, 0, 50, 100, 100, 1); }, true},
        {"modulated_dry", [&](int ch) { device->setSixParameterEffect(ch, 0, 50, 20, 1, 1, 10); }, true},
        {"reverb_silent_mix", [&](int ch) { device->setFourParameterEffect(ch, 0, -96, 1500, 0.5f); }, true},
        {"preset_off", [&](int ch) { device->setPresetReverb(ch, 0); }, true},
        {"cleared",
         [&](int ch) {
             device->setEcho(ch, 50, 50, 100, 100, 0);
             device->clearEffects(ch);
         },
         true},
        {"nan_settings_ignored", [&](int ch) { device->setEcho(ch, kNaN, 50, 100, 100, 0); }, true},
        {"echo", [&](int ch) { device->setEcho(ch, 50, 50, 100, 120, 1); }, false},
        {"modulated", [&](int ch) { device->setSixParameterEffect(ch, 50, 50, 20, 1, 0, 10); }, false},
        {"reverb", [&](int ch) { device->setFourParameterEffect(ch, 0, -6, 1500, 0.5f); }, false},
        {"preset_hall", [&](int ch) { device->setPresetReverb(ch, 2); }, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> out = render(c.apply);
        // The bytes are compared, not the float values, so even a zero with the other sign would
        // count as a difference.
        EXPECT_EQ(std::memcmp(out.data(), plain.data(), out.size() * sizeof(float)) == 0, c.neutral);
        if (!c.neutral) {
            // Frame 4,900 lies 100 frames past the end of the tone, so a sound there can only come
            // from the effect.
            EXPECT_NE(out[4900 * 2], 0.0f) << "the tail rings on after the sound";
        }
    }

    const int channel = openChannel("tone.wav");
    device->setEcho(channel, 50, 90, 200, 200, 0);
    device->play(channel, 1, 0, 0, 0);
    // Plays the tone to its last frame, so that the echo has something to repeat when stop comes.
    pull(4800);
    device->stop(channel, -1);
    const std::vector<float> after = pull(4800);
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](float s) { return s == 0.0f; }))
        << "stop cuts the tail";
}

TEST_F(SoundDeviceTest, ChannelIdsAreNeverZeroNorReusedAndUnknownOnesAreIgnored)
{
    const int first = device->allocateChannel(-4096, -1);
    const int second = device->allocateChannel(-4096, -1);
    EXPECT_GT(first, 0);
    EXPECT_GT(second, first);
    // Zero, a negative id and one far above those handed out. Opening on them must fail, the
    // commands must do nothing, and the queries must answer 0.
    for (int channel : {0, -3, second + 100}) {
        SCOPED_TRACE(channel);
        EXPECT_LT(device->open(path("constant.wav").c_str(), 0, channel, 1, 1), 0);
        device->play(channel, 1, 0, 0, 0);
        device->setVolume(channel, 1.0f, -1);
        EXPECT_EQ(device->isPlaying(channel, -1), 0);
        EXPECT_EQ(device->getTotalTime(channel), 0);
        EXPECT_EQ(device->getPulse(channel, 0), 0.0f);
    }
    EXPECT_EQ(device->open(path("constant.wav").c_str(), 0, second, 1, 1), 0);
    // A closed id is treated like an unknown one: it can still be asked about, and answers 0.
    device->close(second);
    EXPECT_EQ(device->isPlaying(second, -1), 0);
}

TEST_F(SoundDeviceTest, MalformedFilesAreRefused)
{
    const std::vector<uint8_t> wav = CSoundEncoder::encode(
        CSoundEncoder::EFormat::Wav16, SoundTestFiles::sine(4800, 48000, 440.0f, 0.5f), 2, 48000);
    std::vector<uint8_t> hugeClaim = wav;
    // The data chunk claims 4 GiB: the count must size nothing.
    for (size_t i = 0; i + 8 < hugeClaim.size(); ++i)
        if (std::memcmp(&hugeClaim[i], "data", 4) == 0) std::memset(&hugeClaim[i + 4], 0xF0, 4);
    std::vector<uint8_t> badHeader = wav;
    // Byte 20 is the low byte of the format tag: 12 bytes of RIFF header and 8 of chunk header
    // come before it.
    badHeader[20] = 0x77;  // no such sample format
    struct SCase {
        const char* name;
        std::vector<uint8_t> bytes;
        bool opens;
    };
    // The line runs between header and samples. 30 bytes end inside the format chunk, so the file
    // is refused; 4,000 bytes hold the whole header and some of the samples, so it opens with what
    // is there. A size claim larger than the file is no reason to refuse it either.
    const SCase cases[] = {
        {"empty", {}, false},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, false},
        {"png_signature", {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13}, false},
        {"header_cut", std::vector<uint8_t>(wav.begin(), wav.begin() + 30), false},
        {"unknown_sample_format", badHeader, false},
        {"data_cut", std::vector<uint8_t>(wav.begin(), wav.begin() + 4000), true},
        {"data_size_beyond_the_file", hugeClaim, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        write("bad.wav", c.bytes);
        for (int isStream = 0; isStream < 2; ++isStream) {
            const int channel = openChannel("bad.wav", isStream);
            EXPECT_EQ(channel > 0, c.opens);
            // For a refused file the channel is -1 and the call must be ignored. For an accepted
            // one the endless loop makes the reader pass the end of the samples and go back.
            device->play(channel, 0, 0, 0, 0);
            pull(9600);
        }
        EXPECT_EQ(device->injectSoundFile(path("bad.wav").c_str()) == 0, c.opens);
    }
    EXPECT_EQ(openChannel("missing.wav"), -1);
    // The voice count must lie from 1 to 256, both included; the values just outside are refused
    // and 256 itself is accepted.
    EXPECT_EQ(openChannel("constant.wav", 0, 0), -1) << "no voices";
    EXPECT_EQ(openChannel("constant.wav", 0, 257), -1) << "more than 256 voices";
    EXPECT_GT(openChannel("constant.wav", 0, 256), 0);
    EXPECT_LT(device->open(nullptr, 0, device->allocateChannel(0, 0), 1, 1), 0);
}

TEST_F(SoundDeviceTest, InjectedFilesOpenFromMemory)
{
    const std::string name = path("constant.wav");
    EXPECT_EQ(device->injectSoundFile(name.c_str()), 0);
    // With the file gone from the disk, a later open can only succeed from the injected bytes.
    std::filesystem::remove(name);
    const int channel = openChannel("constant.wav", 1);
    ASSERT_GT(channel, 0) << "opened without the file";
    device->play(channel, 1, 0, 0, 0);
    EXPECT_EQ(pull(1)[0], 0.5f);
    EXPECT_EQ(device->ejectSoundFile(name.c_str()), 0);
    // After the eject neither the memory nor the disk has the sound, and a second eject has
    // nothing to remove, so it fails.
    EXPECT_EQ(openChannel("constant.wav"), -1);
    EXPECT_LT(device->ejectSoundFile(name.c_str()), 0);
}

TEST_F(SoundDeviceTest, TheFrameClockPullsExactlyTheTimeThatPassed)
{
    const std::string capture = path("capture.wav");
    // The failure note outlasts a single device, so whatever an earlier test left is cleared
    // first.
    Vurne::ForgetRecordingFailures();
    {
        auto* clocked = new CSoundDevice(CSoundDevice::EOutput::FrameClock, nullptr, capture);
        EXPECT_EQ(clocked->hasPlaybackDevice(), 1);
        // The first time only sets the starting point and adds no sound; otherwise the capture
        // would be longer than the one second that follows.
        clocked->frameClockReached(1'000'000'000);
        // Times are in microseconds, and the division makes the steps uneven: 16,666, then 16,667
        // and 16,667. The first is 799.97 frames, so a clock that dropped the fraction at each
        // step would end short of 48,000; the last time is exactly one second after the first.
        for (int frame = 1; frame <= 60; ++frame)
            clocked->frameClockReached(1'000'000'000 + frame * 1'000'000ull / 60);
        // The capture is read only after the release, by which time the device has written it.
        clocked->Release();
    }
    EXPECT_FALSE(Vurne::RecordingFailed());
    const std::vector<uint8_t> bytes = TestFiles::readBytes(capture);
    // The sizes are unsigned, so a file shorter than the 58 header bytes would wrap round in the
    // subtraction below.
    ASSERT_GE(bytes.size(), 58u);
    EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
    // 48,000 frames of two 4-byte floats are 384,000 bytes.
    EXPECT_EQ(bytes.size() - 58, 48000u * 8) << "one second of 48 kHz stereo float";
}

// A capture that cannot be written names its path and the reason, and the
// run notes that it failed; what is at the path (here a FIFO, never waited
// on) stays as it was. Run in a guarded child: a capture that waited on the
// FIFO would end it instead of hanging the tests.
TEST_F(SoundDeviceTest, ACaptureThatCannotBeWrittenIsNamed)
{
    const std::string capture = path("capture.wav");
    ASSERT_EQ(::mkfifo(capture.c_str(), 0666), 0);
    // What the device said as it went, and whether the run noted a failure.
    const std::string answer = GuardedChild::run([&] {
        Vurne::ForgetRecordingFailures();
        testing::internal::CaptureStderr();
        (new CSoundDevice(CSoundDevice::EOutput::FrameClock, nullptr, capture))->Release();
        const std::string said = testing::internal::GetCapturedStderr();
        // The message and the failure note are joined into one string, because the child hands
        // back a single answer and the comparison is made outside it.
        return said + (Vurne::RecordingFailed() ? "failed" : "not failed");
    });
    EXPECT_EQ(answer, "vurne: VURNE_AUDIO_CAPTURE: cannot write '" + capture + "': " + capture +
                          " is not a regular file\nfailed");
    EXPECT_EQ(std::filesystem::symlink_status(capture).type(), std::filesystem::file_type::fifo);
}

}  // namespace

namespace {

// Writes the sound_file fuzz target's seeds into the folder
// VASKEL_SOUND_SEEDS names (run on purpose: scripts/write-fuzz-seeds): a short
// tone in every format, whole and cut after a third and two thirds.
TEST(SoundFuzzSeeds, DISABLED_WriteFuzzSeeds)
{
    const char* folder = std::getenv("VASKEL_SOUND_SEEDS");
    // Without the variable the test stops here, before it writes anything.
    ASSERT_NE(folder, nullptr);
    for (const auto& format : SoundTestFiles::kFormats) {
        const std::vector<uint8_t> bytes =
            CSoundEncoder::encode(format.format, SoundTestFiles::sine(960, 48000, 440.0f, 0.5f), 2, 48000);
        for (int cut = 1; cut <= 3; ++cut) {
            // Multiplying before dividing makes the third cut the whole file: 100 bytes give 33,
            // 66 and 100, while dividing first would give 99.
            const std::vector<uint8_t> part(
                bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() * cut / 3));
            // The name tells format and cut, such as wav_1of3.wav, so no seed overwrites another.
            TestFiles::writeBytes(
                std::filesystem::path(folder) /
                    (std::string(format.name) + "_" + std::to_string(cut) + "of3" + format.extension),
                part);
        }
    }
}

}  // namespace
