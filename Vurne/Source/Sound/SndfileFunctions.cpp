/*
 * Binds libsndfile at run time, using one macro list both to define the pointers and to look them
 * up by name.
 */
#include "Sound/SndfileFunctions.h"

#include "Platform/CSharedLibrary.h"

namespace Vurne {

#define VURNE_SNDFILE_POINTER(function) decltype(&::function) function = nullptr;
VURNE_SNDFILE_FUNCTIONS(VURNE_SNDFILE_POINTER)
#undef VURNE_SNDFILE_POINTER

namespace {

constexpr const char* kSndfileLibrary = "libsndfile.so.1";

}  // namespace

bool LoadSndfile(std::string& failure)
{
    const auto resolveAll = [](const Platform::CSharedLibrary(&library)[1], std::string& failure) {
// The first name that fails to resolve ends the lookup, leaving its reason in failure.
#define VURNE_SNDFILE_RESOLVE(function) \
    if (!library[0].resolve(#function, function, failure)) return;
        VURNE_SNDFILE_FUNCTIONS(VURNE_SNDFILE_RESOLVE)
#undef VURNE_SNDFILE_RESOLVE
    };
    return Platform::CSharedLibrary::openOnce({kSndfileLibrary}, resolveAll, failure);
}

}  // namespace Vurne
