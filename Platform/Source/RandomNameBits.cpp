#include "Platform/RandomNameBits.h"

#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

namespace Platform {

uint64_t randomNameBits()
{
    uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) return bits;
    static std::atomic<uint64_t> count{0};
    const auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return (uint64_t(::getpid()) << 40) ^ now ^ (++count * 0x9E3779B97F4A7C15u);
}

}  // namespace Platform
