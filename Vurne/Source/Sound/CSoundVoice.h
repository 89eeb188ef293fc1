#pragma once
// CSoundVoice: one playing instance of a channel's sound. It reads the file's
// frames in play order (loop jumps included) into a small window and
// resamples that window linearly to the mixer's rate, so loops join without
// a seam. A voice of a whole-decoded file reads shared memory; a streamed
// voice owns a decoder.
#include <cstdint>
#include <memory>
#include <vector>

#include "CSoundDecoder.h"
#include "SSoundData.h"

namespace Vurne {

// Loop settings as a play or setLoop gives them.
struct SLoopSettings {
    int mode = 1;  // <= 0 endless, n passes otherwise
    int start = 0;
    int end = 0;  // 0: the file's end
};

class CSoundVoice {
public:
    enum class EState { Stopped, Playing, Paused };

    // A voice over a whole-decoded file, or over a stream of its own.
    void attach(std::shared_ptr<const SSoundData> data);
    void attach(std::unique_ptr<CSoundDecoder> decoder);

    // Starts at a frame of the file (clamped) with the given loop settings.
    void start(int64_t frame, const SLoopSettings& loop);
    void stop() { m_state = EState::Stopped; }
    void pause();
    void resume();
    // New loop settings for the passes still to come.
    void setLoop(const SLoopSettings& loop);
    // Moves the play position (the voice keeps its state).
    void seek(int64_t frame);

    EState state() const { return m_state; }
    int64_t playFrame() const;   // the file frame now heard
    int64_t fileFrames() const;  // 0 when unknown
    int sampleRate() const;

    // Adds `frames` output frames into out (interleaved stereo): the voice's
    // frames resampled by `step` source frames per output frame, each side
    // times its gain; mono mixes both sides to one first. A voice that
    // reaches its end stops.
    void mixInto(float* out, int frames, double step, float leftGain, float rightGain, bool mono);

private:
    int64_t readFrames(float* out, int64_t frames);
    int64_t fetch(float* out, int64_t frame, int64_t frames);
    void resolveLoop(const SLoopSettings& loop);
    bool refillWindow();

    std::shared_ptr<const SSoundData> m_data;
    std::unique_ptr<CSoundDecoder> m_decoder;
    EState m_state = EState::Stopped;

    // Play order: the next file frame to read, the passes left (0 endless),
    // and the resolved loop segment [m_loopStart, m_loopEnd).
    int64_t m_cursor = 0;
    int m_passesLeft = 1;
    int64_t m_loopStart = 0;
    int64_t m_loopEnd = 0;
    bool m_sourceEnded = false;
    bool m_emptyJump = false;  // the last loop jump produced nothing

    // The resampling window: stereo frames read ahead, and the position in it.
    std::vector<float> m_window;
    int64_t m_windowFrames = 0;
    double m_position = 0.0;
};

}  // namespace Vurne
