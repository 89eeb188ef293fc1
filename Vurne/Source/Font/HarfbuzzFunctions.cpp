#include "Font/HarfbuzzFunctions.h"

#include "Platform/CSharedLibrary.h"

namespace Vurne {

#define VURNE_HARFBUZZ_POINTER(function) decltype(&::function) function = nullptr;
VURNE_HARFBUZZ_FUNCTIONS(VURNE_HARFBUZZ_POINTER)
#undef VURNE_HARFBUZZ_POINTER

namespace {

constexpr const char* kHarfbuzzLibrary = "libharfbuzz.so.0";

// Empty when the library opened and every function was found.
std::string LoadAll()
{
    static Platform::CSharedLibrary library;
    std::string failure;
    if (!library.open(kHarfbuzzLibrary, failure)) return failure;
#define VURNE_HARFBUZZ_RESOLVE(function) \
    if (!library.resolve(#function, function, failure)) return failure;
    VURNE_HARFBUZZ_FUNCTIONS(VURNE_HARFBUZZ_RESOLVE)
#undef VURNE_HARFBUZZ_RESOLVE
    return failure;
}

}  // namespace

bool LoadHarfbuzz(std::string& failure)
{
    static const std::string loadFailure = LoadAll();
    failure = loadFailure;
    return loadFailure.empty();
}

}  // namespace Vurne
