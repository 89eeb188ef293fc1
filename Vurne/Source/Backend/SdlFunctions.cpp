/*
 * Defines the SDL pointers, null until LoadSdl has resolved them. Calling through one is valid
 * only after LoadSdl returned true.
 */
#include "Backend/SdlFunctions.h"

#include "Platform/CSharedLibrary.h"

namespace Vurne {

#define VURNE_SDL_POINTER(function) decltype(&::function) function = nullptr;
VURNE_SDL_FUNCTIONS(VURNE_SDL_POINTER)
#undef VURNE_SDL_POINTER

namespace {

constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

}  // namespace

bool LoadSdl(std::string& failure)
{
    const auto resolveAll = [](const Platform::CSharedLibrary(&library)[1], std::string& failure) {
// This return leaves only the lambda, at the first name that fails; failure carries the reason
// out.
#define VURNE_SDL_RESOLVE(function) \
    if (!library[0].resolve(#function, function, failure)) return;
        VURNE_SDL_FUNCTIONS(VURNE_SDL_RESOLVE)
#undef VURNE_SDL_RESOLVE
    };
    return Platform::CSharedLibrary::openOnce({kSdlLibrary}, resolveAll, failure);
}

}  // namespace Vurne
