#pragma once
// CSoundDevice: the one ISoundDevice. It reads and decodes files on the
// calling (main) thread and hands the results to its mixer; every mixer call
// runs under one lock, held only for the call, so the SDL audio thread that
// pulls the mixer never waits for a file. Its output is one of:
//  - SDL: the audio thread pulls, paused while the core is disabled;
//  - frame clock (headless, or no audio output opened): each frame the core
//    reports its clock, and the device pulls exactly the frames of the time
//    that passed (800 at 60 frames per second), discarding them.
// With a capture path every pulled frame is kept and written as a WAV file
// when the device goes away.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CMixer.h"
#include "Vurne/IFileSystem.h"
#include "Vurne/ISoundDevice.h"

namespace Vurne {

class CSdlAudioOutput;
class CStreamVoices;

class CSoundDevice final : public TRefCounted<ISoundDevice> {
public:
    enum class EOutput { Sdl, FrameClock, None };

    // Files are read through fileSystem (may be null: nothing opens then);
    // the device holds a reference to it. `output` Sdl tries the SDL audio
    // output and falls back to None (no playback device) when it fails.
    CSoundDevice(EOutput output, IFileSystem* fileSystem, std::string capturePath = {});
    ~CSoundDevice() override;

    // The core's frame clock reached `micros`: frame-clock and output-less
    // devices pull the frames of the time since the last call.
    void frameClockReached(uint64_t micros);
    // The core's enable switch; the SDL output pauses while it is off.
    void setEnabled(bool enabled);
    // The core's pointer to this device, cleared when the device goes away.
    void setCoreLink(std::shared_ptr<CSoundDevice*> link) { m_coreLink = std::move(link); }
    // Sound made outside the mixer (movies), added to every pulled block.
    void setStreamVoices(std::shared_ptr<CStreamVoices> voices);
    // Pulls frames straight from the mixer (the audio thread, tests, tools).
    void pull(float* out, int frames);

    int hasPlaybackDevice() override { return m_output == EOutput::None ? 0 : 1; }
    const char* getPlaybackFailure() override { return m_playbackFailure.c_str(); }
    int injectSoundFile(const char* name) override;
    int ejectSoundFile(const char* name) override;

    int allocateChannel(int reserved, int reserved2) override;
    int open(const char* name, int isStream, int channel, int voices, int reserved) override;
    int open3D(const char* name, int isStream, int channel, int voices, int reserved) override;
    void close(int channel) override;

    void play(int channel, int loopMode, int loopStart, int loopEnd, int voice) override;
    void stop(int channel, int voice) override;
    void pause(int channel, int voice) override;
    void resume(int channel, int voice) override;
    void setLoop(int channel, int mode, int start, int end, int voice) override;
    void setVolume(int channel, float volume, int voice) override;
    void setPan(int channel, float pan, int voice) override;
    void setFrequency(int channel, float ratio, int voice) override;
    void seek(int channel, int milliseconds) override;

    int isPlaying(int channel, int voice) override;
    int isPaused(int channel, int voice) override;
    float getPulse(int channel, int reserved) override;
    float getAmplitude(int channel, int reserved) override;
    int getTotalTime(int channel) override;
    int getPlayTime(int channel) override;

    void setPosition3D(int channel, const Vector3D* position) override;
    void setListenerPosition(const Vector3D* position) override;
    void setListenerRotation(const Vector3D* degrees) override;

    void setSixParameterEffect(int channel, float wetDry, float depth, float feedback, float rate,
                               int waveform, float delayMs) override;
    void setEcho(int channel, float wetDry, float feedback, float leftDelayMs, float rightDelayMs,
                 int swap) override;
    void setFourParameterEffect(int channel, float inputGainDb, float mixDb, float decayMs,
                                float highFrequencyRatio) override;
    void setPresetReverb(int channel, int preset) override;
    void clearEffects(int channel) override;

private:
    int openFile(const char* name, int isStream, int channel, int voices, bool positioned);
    std::shared_ptr<const std::vector<uint8_t>> readFile(const char* name);
    static void reportUndecodable(const char* name);
    // Runs an action on an open channel under the lock; nothing otherwise.
    template <class Action>
    void withChannel(int channel, Action action);
    template <class Query>
    auto queryChannel(int channel, Query query) -> decltype(query(std::declval<CSoundChannel&>()));
    void pullLocked(float* out, int64_t frames);

    EOutput m_output;
    std::string m_playbackFailure;  // why the SDL output did not open
    IFileSystem* m_fileSystem;
    std::string m_capturePath;
    std::vector<float> m_capture;
    std::map<std::string, std::shared_ptr<const SSoundData>> m_injected;

    std::mutex m_lock;                              // guards the mixer and the capture
    std::shared_ptr<CStreamVoices> m_streamVoices;  // set under the lock; mixes under its own
    CMixer m_mixer;
    std::unique_ptr<CSdlAudioOutput> m_sdl;

    std::shared_ptr<CSoundDevice*> m_coreLink;
    bool m_clockStarted = false;
    uint64_t m_clockStart = 0;
    int64_t m_clockFramesPulled = 0;
    std::vector<float> m_discard;
};

}  // namespace Vurne
