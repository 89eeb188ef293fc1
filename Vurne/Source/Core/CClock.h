#pragma once
// CClock: the core's time source, in microseconds; GetTime reads its
// milliseconds cut to 32 bits (so they wrap). Three kinds:
//  - real: CLOCK_MONOTONIC;
//  - frame: starts at 1,000,000 ms and moves only when the pacer advances it
//    to the next frame deadline (headless runs are repeatable);
//  - test: the process-wide clock below, which overrides both while it is
//    on. Only the test hooks (TestSupport/Include/Vurne/TestClock.h) set it.
#include <atomic>
#include <cstdint>

namespace Vurne {

constexpr uint32_t kTestClockStart = 1'000'000;
extern std::atomic<bool> g_testClockOn;
extern std::atomic<uint32_t> g_testClockMilliseconds;

class CClock {
public:
    static constexpr uint64_t kFrameClockStartMicros = 1'000'000'000;

    explicit CClock(bool frameClock);

    uint64_t nowMicros() const;
    uint32_t nowMilliseconds() const;

    bool isTestClock() const;   // the test clock is on: never wait
    bool isFrameClock() const;  // time moves by advanceTo only
    // Moves the frame clock forward to the given time (never back).
    void advanceTo(uint64_t micros);

private:
    bool m_frameClock;
    uint64_t m_frameMicros = kFrameClockStartMicros;
};

}  // namespace Vurne
