#pragma once
// CEchoEffect: a feedback delay on each side of a stereo block. With swap on,
// each side's echo feeds the other side's delay, so echoes cross over.
#include <cstddef>
#include <vector>

namespace Vurne {

class CEchoEffect {
public:
    // wetDry and feedback in percent, delays in ms (1..2000).
    CEchoEffect(float wetDry, float feedback, float leftDelayMs, float rightDelayMs, bool swap);
    // Neutral settings change nothing; the device then keeps no effect.
    static bool isNeutral(float wetDry) { return !(wetDry > 0.0f); }

    void process(float* frames, int count);
    void reset();

private:
    float m_wet;
    float m_feedback;
    bool m_swap;
    std::vector<float> m_left, m_right;
    size_t m_leftAt = 0, m_rightAt = 0;
};

}  // namespace Vurne
