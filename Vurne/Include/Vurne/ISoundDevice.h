#pragma once
// ISoundDevice: the software mixer behind every sound of the game, 48,000 Hz
// stereo in 32-bit float. Channels are integers handed out by
// allocateChannel; a channel holds one sound file, streamed (one voice,
// decoded while it plays) or decoded whole (n voices that overlap). Files are
// WAV, Ogg Vorbis, FLAC or Opus, read by name through the core's file system.
// Its operations keep the lower-camel names the engine uses.
//
// Units and rules:
//  - channel 0 and channels never allocated are ignored; their queries
//    answer 0. Voice -1 means every voice of the channel.
//  - loop mode: 0 or negative plays endlessly, n >= 1 plays n passes (1, the
//    default, plays once). Loop points are sample frames of the file; an end
//    of 0 means the file's end, points past the end are clamped, and a start
//    not before the end loops the whole file. Every pass but the last ends at
//    the loop end, every pass but the first starts at the loop start.
//  - volume is a linear gain (negative counts as 0); pan -1..1 is a balance
//    (left gain min(1, 1 - pan), right min(1, 1 + pan)); frequency is the
//    playback rate ratio, 1/64..64. Non-finite values are ignored.
//  - times are milliseconds of the file. seek moves the channel's playing and
//    paused voices and sets where the next play starts.
//  - pulse and amplitude: peak and RMS of the channel's most recently mixed
//    block (at most 800 frames, 1/60 s), after its gain.
//  - 3D voices are mixed to mono, attenuated by 1 / max(1, distance) to the
//    listener, and panned by the x of their direction in the listener's space
//    (listener rotation in degrees, Z applied first, then X, then Y) plus the
//    channel's pan.
//
// Effects, per channel, on the channel's mix (settings that change nothing
// remove the effect, so the output equals that of no effect to the bit;
// stop clears the effects' tails):
//  - setEcho(wetDry %, feedback %, left delay ms, right delay ms, swap): a
//    feedback delay; swap feeds each side's echo into the other side.
//  - setSixParameterEffect(wetDry %, depth %, feedback %, rate Hz, waveform
//    0 triangle / 1 sine, delay ms): a delay swept by a low-frequency wave.
//  - setFourParameterEffect(input gain dB, mix dB, decay ms, high-frequency
//    ratio 0.001..0.999): a reverb; a mix of -96 dB or less is off.
//  - setPresetReverb(preset): 0 off, 1 room, 2 hall, 3 cave, 4 plate.
//  - clearEffects: removes them all.
#include "Vurne/IInterface.h"
#include "Vurne/Vector3D.h"

namespace Vurne {

class ISoundDevice : public IInterface {
public:
    // 0 when no audio output could be opened (start-up then warns); a
    // headless run counts its pulled sink as a playback device.
    virtual int hasPlaybackDevice() = 0;
    // Why hasPlaybackDevice is 0, in one short English phrase for that
    // warning ("ALSA: Couldn't open audio device: ..."); "" otherwise.
    virtual const char* getPlaybackFailure() = 0;

    // Decodes a sound file once and keeps it by name, so later opens of that
    // name need no file access: 0, or negative when the file is unreadable.
    virtual int injectSoundFile(const char* name) = 0;
    // Drops a kept file: 0, or negative when the name was not injected.
    virtual int ejectSoundFile(const char* name) = 0;

    // A new channel id: never 0, never reused. The arguments are ignored.
    virtual int allocateChannel(int reserved, int reserved2) = 0;
    // Opens a file on a channel (closing what it held): negative on failure.
    virtual int open(const char* name, int isStream, int channel, int voices, int reserved) = 0;
    virtual int open3D(const char* name, int isStream, int channel, int voices, int reserved) = 0;
    virtual void close(int channel) = 0;

    virtual void play(int channel, int loopMode, int loopStart, int loopEnd, int voice) = 0;
    virtual void stop(int channel, int voice) = 0;
    virtual void pause(int channel, int voice) = 0;
    virtual void resume(int channel, int voice) = 0;
    virtual void setLoop(int channel, int mode, int start, int end, int voice) = 0;
    virtual void setVolume(int channel, float volume, int voice) = 0;
    virtual void setPan(int channel, float pan, int voice) = 0;
    virtual void setFrequency(int channel, float ratio, int voice) = 0;
    virtual void seek(int channel, int milliseconds) = 0;

    virtual int isPlaying(int channel, int voice) = 0;  // 0 while paused or ended
    virtual int isPaused(int channel, int voice) = 0;
    virtual float getPulse(int channel, int reserved) = 0;
    virtual float getAmplitude(int channel, int reserved) = 0;
    virtual int getTotalTime(int channel) = 0;  // ms
    virtual int getPlayTime(int channel) = 0;   // ms

    virtual void setPosition3D(int channel, const Vector3D* position) = 0;
    virtual void setListenerPosition(const Vector3D* position) = 0;
    virtual void setListenerRotation(const Vector3D* degrees) = 0;

    virtual void setSixParameterEffect(int channel, float wetDry, float depth, float feedback, float rate,
                                       int waveform, float delayMs) = 0;
    virtual void setEcho(int channel, float wetDry, float feedback, float leftDelayMs, float rightDelayMs,
                         int swap) = 0;
    virtual void setFourParameterEffect(int channel, float inputGainDb, float mixDb, float decayMs,
                                        float highFrequencyRatio) = 0;
    virtual void setPresetReverb(int channel, int preset) = 0;
    virtual void clearEffects(int channel) = 0;
};

}  // namespace Vurne
