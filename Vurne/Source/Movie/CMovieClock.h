#pragma once
// CMovieClock: where a movie is in time, apart from any decoding. Positions
// are microseconds into the current pass. While playing and not paused the
// position moves by the core clock's step times the rate; at the end of a
// pass it wraps for the next pass or, after the last one, stops at the end.
//
// The length of a pass may be unknown (the file did not say, or said
// something absurd) until the decoder meets the end of the stream and
// reports it through endOfStreamAt.
#include <cstdint>

namespace Vurne {

class CMovieClock {
public:
    static constexpr int64_t kUnknownLength = INT64_MAX;

    // Starts the clock's reading at the core time now (milliseconds).
    explicit CMovieClock(uint32_t nowMs = 0);

    void setLength(int64_t micros);  // <= 0 counts as unknown
    int64_t length() const { return m_length; }
    bool hasLength() const { return m_length != kUnknownLength; }

    // Moves the position by the core clock's step since the last reading.
    void advanceTo(uint32_t nowMs);

    void play(int count);  // count: negative endless, 0 or 1 once, n passes
    void stop();           // position 0, not playing
    bool pause();          // false when not playing
    bool resume();         // false when not paused
    void setLoop(int count);
    void seek(int64_t micros);  // clamped to 0..length
    void setRate(float rate);   // negative or not a number counts as 0

    // The stream ended at the given position of the pass: the pass is that
    // long if the file claimed more, and ends now if the clock is past it.
    void endOfStreamAt(int64_t micros);

    int64_t position() const { return m_position; }
    bool isPlaying() const { return m_playing; }
    bool isPaused() const { return m_paused; }
    bool isRunning() const { return m_playing && !m_paused; }
    // Counts every jump that was not a plain move forward (a new pass, a
    // seek, a stop), so the decoder knows to start again from the position.
    uint32_t jumpCount() const { return m_jumps; }

private:
    void settlePasses();

    uint32_t m_lastReading;
    int64_t m_position = 0;
    int64_t m_length = kUnknownLength;
    double m_rate = 1.0;
    double m_carry = 0.0;  // fraction of a microsecond left by the rate
    int m_passesLeft = 1;  // including the current pass; negative endless
    bool m_playing = false;
    bool m_paused = false;
    uint32_t m_jumps = 0;
};

}  // namespace Vurne
