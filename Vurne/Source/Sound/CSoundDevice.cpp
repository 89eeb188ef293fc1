/*
 * Turns file names into playing sound: a name is read and decoded on the calling thread, and the
 * result goes to the mixer under m_lock. Per-channel calls look their channel up under the same
 * lock and pass the request on; a channel the mixer does not find gets no effect, or a zero
 * answer. Sound leaves through pull, called by the SDL output, or through frameClockReached
 * without one. Both end in pullLocked, which mixes, adds the stream voices and keeps the capture.
 */
#include "CSoundDevice.h"

#include <cmath>

#include "Backend/CSdlAudioOutput.h"
#include "CStreamVoices.h"
#include "CWavCaptureWriter.h"
#include "SoundRates.h"
#include "Util/RecordingFailures.h"
#include "Vurne/IFile.h"
#include "Vurne/MediaReport.h"

namespace Vurne {

namespace {

bool isFinite(float value)
{
    return std::isfinite(value);
}

// True when no value is NaN or infinite. The fold stops at the first bad one, so a single NaN
// makes a caller drop the whole set of effect parameters.
template <class... Values>
bool allFinite(Values... values)
{
    return (isFinite(values) && ...);
}

}  // namespace

CSoundDevice::CSoundDevice(EOutput output, IFileSystem* fileSystem, std::string capturePath)
    : m_output(output), m_fileSystem(fileSystem), m_capturePath(std::move(capturePath))
{
    if (m_fileSystem) m_fileSystem->AddRef();
    if (m_output == EOutput::Sdl) {
        // The callback may run on the audio thread as soon as the output opens. That works here
        // because the constructor body starts after the lock, mixer and capture members are built.
        m_sdl =
            CSdlAudioOutput::open([this](float* out, int frames) { pull(out, frames); }, m_playbackFailure);
        // From here the device behaves as one without output: hasPlaybackDevice answers 0 and
        // frameClockReached does the pulling.
        if (!m_sdl) m_output = EOutput::None;
    }
}

CSoundDevice::~CSoundDevice()
{
    // The link is shared, so it is cleared only while it still names this device; a link that
    // points to another one is left alone.
    if (m_coreLink && *m_coreLink == this) *m_coreLink = nullptr;
    m_sdl.reset();  // the audio thread ends before the mixer goes
    if (m_fileSystem) m_fileSystem->Release();
    // With the SDL output gone nothing pulls any more, so the capture is read here without the
    // lock.
    if (m_capturePath.empty()) return;
    if (const std::string failure = CWavCaptureWriter::write(m_capturePath, m_capture); !failure.empty())
        ReportRecordingFailure("VURNE_AUDIO_CAPTURE: cannot write '" + m_capturePath + "': " + failure);
}

// The caller must hold m_lock. The order matters: the stream voices add to the block the mixer
// produced, and the capture copies the sum of both.
void CSoundDevice::pullLocked(float* out, int64_t frames)
{
    m_mixer.pull(out, frames);
    if (m_streamVoices) m_streamVoices->mixInto(out, static_cast<int>(frames));
    // The limit is tested before the block is added, so blocks are kept whole. Two floats are
    // stored for each stereo frame.
    if (!m_capturePath.empty() && m_capture.size() < CWavCaptureWriter::kMaxFloats)
        m_capture.insert(m_capture.end(), out, out + frames * 2);
}

void CSoundDevice::setStreamVoices(std::shared_ptr<CStreamVoices> voices)
{
    // A block being pulled finishes with the old voices before the pointer changes; null ends the
    // extra mixing.
    std::lock_guard<std::mutex> lock(m_lock);
    m_streamVoices = std::move(voices);
}

void CSoundDevice::pull(float* out, int frames)
{
    std::lock_guard<std::mutex> lock(m_lock);
    pullLocked(out, frames);
}

void CSoundDevice::frameClockReached(uint64_t micros)
{
    if (m_output == EOutput::Sdl) return;
    // The first call, or a clock that fell behind its start, sets a new start and pulls nothing.
    if (!m_clockStarted || micros < m_clockStart) {
        m_clockStarted = true;
        m_clockStart = micros;
        m_clockFramesPulled = 0;
        return;
    }
    // Counted from the clock's start, not from the last call, so rounding does not add up. At
    // 48000 frames per second, clock times of 16667, 33333 and 50000 microseconds after the start
    // make 800, 1599 and 2400 frames due, so the calls pull 800, 799 and 801.
    const auto due = static_cast<int64_t>((micros - m_clockStart) * kMixRate / 1'000'000u);
    int64_t frames = due - m_clockFramesPulled;
    m_clockFramesPulled = due;
    std::lock_guard<std::mutex> lock(m_lock);
    while (frames > 0) {
        // Blocks of at most one second bound the size of m_discard after a long gap: 2.5 seconds
        // are pulled as 48000, 48000 and 24000 frames.
        const int64_t block = std::min<int64_t>(frames, kMixRate);
        m_discard.resize(static_cast<size_t>(block) * 2);
        pullLocked(m_discard.data(), block);
        frames -= block;
    }
}

void CSoundDevice::setEnabled(bool enabled)
{
    // Only the SDL output pauses. A device driven by the frame clock goes on pulling while
    // disabled.
    if (m_sdl) m_sdl->setPaused(!enabled);
}

// A file found in no archive or folder, or empty, is named on standard error.
std::shared_ptr<const std::vector<uint8_t>> CSoundDevice::readFile(const char* name)
{
    // A missing file system or name gives null without a report; the reports below are for names
    // that were really looked up.
    if (!m_fileSystem || !name || !*name) return nullptr;
    IFile* file = m_fileSystem->Open(name, 0, 0, 0);
    if (!file) {
        ReportUnreadableMedia("sound", name, kMediaNotFound);
        return nullptr;
    }
    const uint32_t size = file->Load();
    const uint8_t* data = file->GetLoadData();
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    // The bytes are copied before Release, so the result does not depend on the file object's
    // life. Streaming decoders can then share this one copy.
    if (size > 0 && data) bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    file->Release();
    if (!bytes) ReportUnreadableMedia("sound", name, kMediaEmpty);
    return bytes;
}

void CSoundDevice::reportUndecodable(const char* name)
{
    ReportUnreadableMedia("sound", name, "not a WAV, Ogg Vorbis, FLAC or Opus sound that can be decoded");
}

// Injecting a name again replaces its sound with the file's current one.
int CSoundDevice::injectSoundFile(const char* name)
{
    const auto bytes = readFile(name);
    if (!bytes) return -1;
    std::shared_ptr<const SSoundData> data = CSoundDecoder::decodeWhole(bytes);
    if (!data) {
        reportUndecodable(name);
        return -1;
    }
    // Reached only after a successful decode, so a failed injection keeps the earlier sound. The
    // pulling code does not read m_injected, which is why it changes without m_lock; calls that
    // use it must therefore not overlap.
    m_injected[name] = std::move(data);
    return 0;
}

int CSoundDevice::ejectSoundFile(const char* name)
{
    if (!name) return -1;
    // erase gives the number of entries removed, 1 or 0, so ejecting a name that was not injected
    // answers -1.
    return m_injected.erase(name) == 1 ? 0 : -1;
}

int CSoundDevice::allocateChannel(int, int)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_mixer.allocateChannel();
}

int CSoundDevice::open(const char* name, int isStream, int channel, int voices, int)
{
    return openFile(name, isStream, channel, voices, false);
}

int CSoundDevice::open3D(const char* name, int isStream, int channel, int voices, int)
{
    return openFile(name, isStream, channel, voices, true);
}

// Reads and decodes before taking the lock; the channel is closed first, so
// a failed open leaves it empty.
int CSoundDevice::openFile(const char* name, int isStream, int channel, int voices, bool positioned)
{
    close(channel);
    {
        // This short lock ends before the file is read. An unallocated channel is refused here,
        // which spares the read and decode.
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_mixer.isAllocated(channel)) return -1;
    }
    if (!name || voices < 1 || voices > CMixer::kMaxVoices) return -1;

    // An injected sound takes precedence over a file of the same name. It is already decoded, so a
    // stream request is served from memory too, with one voice whatever count was asked for.
    if (const auto injected = m_injected.find(name); injected != m_injected.end()) {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_mixer.openWhole(channel, injected->second, isStream ? 1 : voices, positioned);
    }
    const auto bytes = readFile(name);
    if (!bytes) return -1;
    if (!isStream) {
        std::shared_ptr<const SSoundData> data = CSoundDecoder::decodeWhole(bytes);
        if (!data) {
            reportUndecodable(name);
            return -1;
        }
        std::lock_guard<std::mutex> lock(m_lock);
        return m_mixer.openWhole(channel, std::move(data), voices, positioned);
    }
    // Each voice needs its own decoder because each has its own read position; all share the same
    // bytes. If one fails to open, those already made are freed on return and the channel stays
    // closed.
    std::vector<std::unique_ptr<CSoundDecoder>> decoders;
    for (int i = 0; i < voices; ++i) {
        std::unique_ptr<CSoundDecoder> decoder = CSoundDecoder::open(bytes);
        if (!decoder) {
            reportUndecodable(name);
            return -1;
        }
        decoders.push_back(std::move(decoder));
    }
    std::lock_guard<std::mutex> lock(m_lock);
    return m_mixer.openStream(channel, std::move(decoders), positioned);
}

void CSoundDevice::close(int channel)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_mixer.close(channel);
}

// The action must not call back into a device method that takes m_lock: std::mutex is not
// recursive, and the thread would block on itself.
template <class Action>
void CSoundDevice::withChannel(int channel, Action action)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (CSoundChannel* found = m_mixer.find(channel)) action(*found);
}

// The answer for a channel that is not found is the query's own type with its zero value: false
// for a bool, 0 for an int, 0.0 for a float.
template <class Query>
auto CSoundDevice::queryChannel(int channel, Query query) -> decltype(query(std::declval<CSoundChannel&>()))
{
    std::lock_guard<std::mutex> lock(m_lock);
    CSoundChannel* found = m_mixer.find(channel);
    return found ? query(*found) : decltype(query(*found)){};
}

void CSoundDevice::play(int channel, int loopMode, int loopStart, int loopEnd, int voice)
{
    // The braces hold mode, start and end in that order. CSoundVoice takes a mode of 0 or less as
    // looping without end, 1 as a single pass and 3 as three passes.
    withChannel(channel, [&](CSoundChannel& c) { c.play({loopMode, loopStart, loopEnd}, voice); });
}

void CSoundDevice::stop(int channel, int voice)
{
    withChannel(channel, [&](CSoundChannel& c) { c.stop(voice); });
}

void CSoundDevice::pause(int channel, int voice)
{
    withChannel(channel, [&](CSoundChannel& c) { c.pause(voice); });
}

void CSoundDevice::resume(int channel, int voice)
{
    withChannel(channel, [&](CSoundChannel& c) { c.resume(voice); });
}

void CSoundDevice::setLoop(int channel, int mode, int start, int end, int voice)
{
    withChannel(channel, [&](CSoundChannel& c) { c.setLoop({mode, start, end}, voice); });
}

void CSoundDevice::setVolume(int channel, float volume, int)
{
    // A NaN gain would turn the samples it is mixed into to NaN, so such a value is dropped and
    // the channel keeps its volume. The unnamed voice argument is ignored: the setting is for the
    // whole channel.
    if (isFinite(volume)) withChannel(channel, [&](CSoundChannel& c) { c.setVolume(volume); });
}

void CSoundDevice::setPan(int channel, float pan, int)
{
    if (isFinite(pan)) withChannel(channel, [&](CSoundChannel& c) { c.setPan(pan); });
}

void CSoundDevice::setFrequency(int channel, float ratio, int)
{
    if (isFinite(ratio)) withChannel(channel, [&](CSoundChannel& c) { c.setFrequency(ratio); });
}

void CSoundDevice::seek(int channel, int milliseconds)
{
    withChannel(channel, [&](CSoundChannel& c) { c.seek(milliseconds); });
}

int CSoundDevice::isPlaying(int channel, int voice)
{
    return queryChannel(channel, [&](CSoundChannel& c) { return c.isPlaying(voice); });
}

int CSoundDevice::isPaused(int channel, int voice)
{
    return queryChannel(channel, [&](CSoundChannel& c) { return c.isPaused(voice); });
}

float CSoundDevice::getPulse(int channel, int)
{
    return queryChannel(channel, [](CSoundChannel& c) { return c.pulse(); });
}

float CSoundDevice::getAmplitude(int channel, int)
{
    return queryChannel(channel, [](CSoundChannel& c) { return c.amplitude(); });
}

int CSoundDevice::getTotalTime(int channel)
{
    return queryChannel(channel, [](CSoundChannel& c) { return c.totalMs(); });
}

int CSoundDevice::getPlayTime(int channel)
{
    return queryChannel(channel, [](CSoundChannel& c) { return c.playMs(); });
}

void CSoundDevice::setPosition3D(int channel, const Vector3D* position)
{
    // One bad coordinate drops the whole position, so the channel stays where it was.
    if (!position || !isFinite(position->x) || !isFinite(position->y) || !isFinite(position->z)) return;
    withChannel(channel, [&](CSoundChannel& c) { c.setPosition(*position); });
}

void CSoundDevice::setListenerPosition(const Vector3D* position)
{
    if (!position || !isFinite(position->x) || !isFinite(position->y) || !isFinite(position->z)) return;
    // The listener belongs to the mixer and not to a channel, so no channel is looked up.
    std::lock_guard<std::mutex> lock(m_lock);
    m_mixer.setListenerPosition(*position);
}

void CSoundDevice::setListenerRotation(const Vector3D* degrees)
{
    if (!degrees || !isFinite(degrees->x) || !isFinite(degrees->y) || !isFinite(degrees->z)) return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_mixer.setListenerRotation(*degrees);
}

void CSoundDevice::setSixParameterEffect(int channel, float wetDry, float depth, float feedback, float rate,
                                         int waveform, float delayMs)
{
    if (!allFinite(wetDry, depth, feedback, rate, delayMs)) return;
    // The effect is replaced under the lock, so a pull sees the old one or the new one and nothing
    // between.
    withChannel(channel, [&](CSoundChannel& c) {
        c.effects().setModulatedDelay(wetDry, depth, feedback, rate, waveform, delayMs);
    });
}

void CSoundDevice::setEcho(int channel, float wetDry, float feedback, float leftDelayMs, float rightDelayMs,
                           int swap)
{
    if (!allFinite(wetDry, feedback, leftDelayMs, rightDelayMs)) return;
    withChannel(channel, [&](CSoundChannel& c) {
        c.effects().setEcho(wetDry, feedback, leftDelayMs, rightDelayMs, swap);
    });
}

void CSoundDevice::setFourParameterEffect(int channel, float inputGainDb, float mixDb, float decayMs,
                                          float highFrequencyRatio)
{
    if (!allFinite(inputGainDb, mixDb, decayMs, highFrequencyRatio)) return;
    withChannel(channel, [&](CSoundChannel& c) {
        c.effects().setReverb(inputGainDb, mixDb, decayMs, highFrequencyRatio);
    });
}

void CSoundDevice::setPresetReverb(int channel, int preset)
{
    withChannel(channel, [&](CSoundChannel& c) { c.effects().setPresetReverb(preset); });
}

void CSoundDevice::clearEffects(int channel)
{
    withChannel(channel, [](CSoundChannel& c) { c.effects().clear(); });
}

}  // namespace Vurne
