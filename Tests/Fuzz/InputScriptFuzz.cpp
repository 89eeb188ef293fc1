// The replayed-input script reader (VURNE_INPUT) over arbitrary text: a bad
// line is refused with a reason, never a crash, and a refused script keeps
// no events.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Core/CInputScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Vurne::CInputScript script;
    const std::string error = script.parse(std::string(reinterpret_cast<const char*>(data), size), "fuzz");
    if (!error.empty() && !script.isFinished()) std::abort();
    return 0;
}
