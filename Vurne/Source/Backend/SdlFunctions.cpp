#include "Backend/SdlFunctions.h"

#include "Platform/CSharedLibrary.h"

namespace Vurne {

#define VURNE_SDL_POINTER(function) decltype(&::function) function = nullptr;
VURNE_SDL_FUNCTIONS(VURNE_SDL_POINTER)
#undef VURNE_SDL_POINTER

namespace {

constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

// Empty when the library opened and every function was found.
std::string LoadAll()
{
    static Platform::CSharedLibrary library;
    std::string failure;
    if (!library.open(kSdlLibrary, failure)) return failure;
#define VURNE_SDL_RESOLVE(function) \
    if (!library.resolve(#function, function, failure)) return failure;
    VURNE_SDL_FUNCTIONS(VURNE_SDL_RESOLVE)
#undef VURNE_SDL_RESOLVE
    return failure;
}

}  // namespace

bool LoadSdl(std::string& failure)
{
    static const std::string loadFailure = LoadAll();
    failure = loadFailure;
    return loadFailure.empty();
}

}  // namespace Vurne
