#include "Sound/SndfileFunctions.h"

#include "Platform/CSharedLibrary.h"

namespace Vurne {

#define VURNE_SNDFILE_POINTER(function) decltype(&::function) function = nullptr;
VURNE_SNDFILE_FUNCTIONS(VURNE_SNDFILE_POINTER)
#undef VURNE_SNDFILE_POINTER

namespace {

constexpr const char* kSndfileLibrary = "libsndfile.so.1";

// Empty when the library opened and every function was found.
std::string LoadAll()
{
    static Platform::CSharedLibrary library;
    std::string failure;
    if (!library.open(kSndfileLibrary, failure)) return failure;
#define VURNE_SNDFILE_RESOLVE(function) \
    if (!library.resolve(#function, function, failure)) return failure;
    VURNE_SNDFILE_FUNCTIONS(VURNE_SNDFILE_RESOLVE)
#undef VURNE_SNDFILE_RESOLVE
    return failure;
}

}  // namespace

bool LoadSndfile(std::string& failure)
{
    static const std::string loadFailure = LoadAll();
    failure = loadFailure;
    return loadFailure.empty();
}

}  // namespace Vurne
