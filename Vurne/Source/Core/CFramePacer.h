#pragma once
// CFramePacer: when the next idle turn of the pump is due. Deadlines are
// counted from a base time as base + n * 1,000,000 / rate microseconds, so
// the cadence does not drift (60 per second: 16,666, 33,333, 50,000 ...).
// A turn that comes a whole period late starts a new base instead of
// rushing to catch up.
#include <cstdint>

namespace Vurne {

class CFramePacer {
public:
    static constexpr int kDefaultRate = 60;

    // false for a rate <= 0, which keeps the old rate.
    bool setRate(int framesPerSecond);
    const int* rate() const { return &m_rate; }

    bool isDue(uint64_t nowMicros) const;
    uint64_t deadline() const;  // of the next idle turn
    void frameStarted(uint64_t nowMicros);

private:
    uint64_t period() const;

    int m_rate = kDefaultRate;
    bool m_started = false;
    uint64_t m_base = 0;
    uint64_t m_count = 0;
};

}  // namespace Vurne
