#include "Movie/CMovieClock.h"

#include <cmath>

namespace Vurne {

namespace {

// A single step never moves a movie by more than a day: a clock that jumps
// (a suspended machine, a huge rate) cannot overflow the position.
constexpr double kLongestStepMicros = 86'400.0 * 1'000'000.0;

int passesOf(int count)
{
    if (count < 0) return -1;
    return count <= 1 ? 1 : count;
}

}  // namespace

CMovieClock::CMovieClock(uint32_t nowMs) : m_lastReading(nowMs) {}

void CMovieClock::setLength(int64_t micros)
{
    m_length = micros > 0 ? micros : kUnknownLength;
    if (m_position > m_length) m_position = m_length;
}

void CMovieClock::advanceTo(uint32_t nowMs)
{
    const uint32_t stepMs = nowMs - m_lastReading;  // wraps like the core clock
    m_lastReading = nowMs;
    if (!isRunning() || m_rate == 0.0) return;
    double step = static_cast<double>(stepMs) * 1000.0 * m_rate + m_carry;
    if (step > kLongestStepMicros) step = kLongestStepMicros;
    const double whole = std::floor(step);
    m_carry = step - whole;
    m_position += static_cast<int64_t>(whole);
    settlePasses();
}

void CMovieClock::settlePasses()
{
    if (!hasLength() || m_position < m_length) return;
    const int64_t finished = m_position / m_length;
    if (m_passesLeft >= 0 && finished >= m_passesLeft) {
        m_position = m_length;
        m_playing = false;
        m_paused = false;
        m_passesLeft = 1;
        return;
    }
    if (m_passesLeft >= 0) m_passesLeft -= static_cast<int>(finished);
    m_position %= m_length;
    ++m_jumps;
}

void CMovieClock::play(int count)
{
    // A movie that ran to its end starts again; otherwise play goes on from
    // where the movie stands (the start after a stop, or a seeked position).
    if (!m_playing && hasLength() && m_position >= m_length) {
        m_position = 0;
        ++m_jumps;
    }
    m_passesLeft = passesOf(count);
    m_playing = true;
    m_paused = false;
    m_carry = 0.0;
}

void CMovieClock::stop()
{
    m_playing = false;
    m_paused = false;
    m_passesLeft = 1;
    m_position = 0;
    m_carry = 0.0;
    ++m_jumps;
}

bool CMovieClock::pause()
{
    if (!m_playing) return false;
    m_paused = true;
    return true;
}

bool CMovieClock::resume()
{
    if (!m_paused) return false;
    m_paused = false;
    return true;
}

void CMovieClock::setLoop(int count)
{
    m_passesLeft = passesOf(count);
}

void CMovieClock::seek(int64_t micros)
{
    if (micros < 0) micros = 0;
    if (micros > m_length) micros = m_length;
    m_position = micros;
    m_carry = 0.0;
    ++m_jumps;
    settlePasses();
}

void CMovieClock::setRate(float rate)
{
    m_rate = (std::isnan(rate) || rate < 0.0f) ? 0.0 : static_cast<double>(rate);
}

void CMovieClock::endOfStreamAt(int64_t micros)
{
    if (micros <= 0) micros = 1;
    if (micros < m_length) m_length = micros;
    settlePasses();
}

}  // namespace Vurne
