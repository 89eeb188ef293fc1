/*
 * Defines the HarfBuzz function pointers and fills them by name from the shared library. One macro
 * list drives both steps, so a function added there is both defined and looked up.
 */
#include "Font/HarfbuzzFunctions.h"

#include "Platform/CSharedLibrary.h"

namespace Vurne {

#define VURNE_HARFBUZZ_POINTER(function) decltype(&::function) function = nullptr;
VURNE_HARFBUZZ_FUNCTIONS(VURNE_HARFBUZZ_POINTER)
#undef VURNE_HARFBUZZ_POINTER

namespace {

constexpr const char* kHarfbuzzLibrary = "libharfbuzz.so.0";

}  // namespace

bool LoadHarfbuzz(std::string& failure)
{
    const auto resolveAll = [](const Platform::CSharedLibrary(&library)[1], std::string& failure) {
// The return leaves the whole lambda at the first failed lookup.
#define VURNE_HARFBUZZ_RESOLVE(function) \
    if (!library[0].resolve(#function, function, failure)) return;
        VURNE_HARFBUZZ_FUNCTIONS(VURNE_HARFBUZZ_RESOLVE)
#undef VURNE_HARFBUZZ_RESOLVE
    };
    return Platform::CSharedLibrary::openOnce({kHarfbuzzLibrary}, resolveAll, failure);
}

}  // namespace Vurne
