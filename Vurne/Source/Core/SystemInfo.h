#pragma once
// The short ASCII lines of ICore::GetSystemInfoText1..8, read from the
// machine (uname, /proc/cpuinfo, sysinfo).
#include <string>

namespace Vurne {

std::string OperatingSystemText();
std::string ProcessorText();
std::string MemoryText();
// Copies text into buffer, NUL-terminated and cut to capacity; nothing for a
// null buffer or a capacity <= 0. Non-ASCII bytes become '?'.
void CopyInfoText(const std::string& text, char* buffer, int capacity);

}  // namespace Vurne
