/*
 * Builds short description lines from system calls and /proc, with a fallback text when a source
 * cannot be read, and copies such lines into caller buffers as printable ASCII.
 */
#include "Core/SystemInfo.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <algorithm>
#include <fstream>
#include <thread>

namespace Vurne {

std::string OperatingSystemText()
{
    utsname name{};
    if (uname(&name) != 0) return "OS: Linux";
    return std::string("OS: ") + name.sysname + " " + name.release + " " + name.machine;
}

std::string ProcessorText()
{
    std::string model = "unknown processor";
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("model name", 0) == 0) {
            const size_t colon = line.find(':');
            if (colon != std::string::npos) model = line.substr(line.find_first_not_of(" \t", colon + 1));
            break;
        }
    }
    return "CPU: " + model + " (" + std::to_string(std::thread::hardware_concurrency()) + " threads)";
}

std::string MemoryText()
{
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return "Memory: unknown";
    // The total is counted in units of mem_unit bytes. Widening before the multiplication keeps
    // the product from wrapping where unsigned long has 32 bits.
    const unsigned long long bytes = static_cast<unsigned long long>(info.totalram) * info.mem_unit;
    return "Memory: " + std::to_string(bytes / (1024ull * 1024ull)) + " MB";
}

void CopyInfoText(const std::string& text, char* buffer, int capacity)
{
    if (!buffer || capacity <= 0) return;
    // One byte is kept for the final NUL: with a capacity of 4, "CPU: x" is copied as "CPU".
    const size_t count = std::min(text.size(), static_cast<size_t>(capacity - 1));
    for (size_t i = 0; i < count; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        buffer[i] = (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    buffer[count] = '\0';
}

}  // namespace Vurne
