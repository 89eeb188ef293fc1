#include "Particle/ParticleAnimationText.h"

#include <cstdint>
#include <string>

namespace Vaskel {

namespace {

// A signed decimal integer from the start of field: an optional sign, then
// the leading digits; anything else ends it. Saturates instead of
// overflowing, so a long run of digits gives the largest value.
int32_t leadingInteger(std::string_view field)
{
    size_t i = 0;
    bool negative = false;
    if (i < field.size() && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
    int64_t value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        value = value * 10 + (field[i] - '0');
        if (value > INT32_MAX) value = int64_t{INT32_MAX} + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace

std::vector<SParticleAnimationFrame> readParticleAnimationText(std::string_view text)
{
    std::string clean;
    clean.reserve(text.size() + 1);
    for (char c : text)
        if (c != '\r') clean.push_back(c);
    if (clean.empty() || clean.back() != '\n') clean.push_back('\n');

    std::vector<SParticleAnimationFrame> frames;
    std::string_view rest(clean);
    while (true) {
        // Four fields each ended by a comma, the fifth by a line feed.
        int32_t numbers[5];
        std::string_view cursor = rest;
        bool complete = true;
        for (int k = 0; k < 5; ++k) {
            const char separator = k < 4 ? ',' : '\n';
            const size_t end = cursor.find(separator);
            if (end == std::string_view::npos) {
                complete = false;
                break;
            }
            numbers[k] = leadingInteger(cursor.substr(0, end));
            cursor.remove_prefix(end + 1);
        }
        if (!complete) break;
        frames.push_back({static_cast<float>(numbers[0]), numbers[1], numbers[2], numbers[3], numbers[4]});
        rest = cursor;
        if (rest.find(',') == std::string_view::npos) break;
    }
    return frames;
}

}  // namespace Vaskel
