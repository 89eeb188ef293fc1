/*
 * Makes names for new files that are unlikely to meet: one function draws 64 bits from the kernel,
 * or mixes them itself when none are ready, and the other puts the low 48 of them behind a name
 * that it shortens to fit.
 */
#include "Platform/RandomNameBits.h"

#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace Platform {

uint64_t randomNameBits()
{
    uint64_t bits = 0;
    // GRND_NONBLOCK makes the call fail instead of waiting while the kernel's pool is not ready
    // yet.
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) return bits;
    static std::atomic<uint64_t> count{0};
    const auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // The counter changes the result even when two calls read the same clock value; the process
    // number separates programs running at once.
    return (uint64_t(::getpid()) << 40) ^ now ^ (++count * 0x9E3779B97F4A7C15u);
}

std::string nameWithRandomPart(std::string name, std::size_t longest, uint64_t bits, const char* ending)
{
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%012llx%s",
                  static_cast<unsigned long long>(bits & 0xFFFFFFFFFFFFull), ending);
    const std::size_t room = longest > std::strlen(suffix) ? longest - std::strlen(suffix) : 0;
    if (name.size() > room) {
        // Steps back over UTF-8 continuation bytes so that no character is cut in half: "abcdéf"
        // with room for 5 bytes would be cut inside the "é" and becomes "abcd".
        std::size_t end = room;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
        name.resize(end);
    }
    return name + suffix;
}

}  // namespace Platform
