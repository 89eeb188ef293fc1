#pragma once
// libsndfile's functions as the sound decoder calls them: pointers filled
// when the first sound file is decoded (LoadSndfile), so that a game without
// sounds never loads libsndfile and the seven codec libraries behind it.
// The pointers are declared in namespace Vurne under the functions' own
// names, so the decoder's code, in that namespace, reads as plain
// libsndfile (see Backend/SdlFunctions.h for the same form).
#include <sndfile.h>

#include <string>

// X(function) for every libsndfile function the decoder calls.
#define VURNE_SNDFILE_FUNCTIONS(X) \
    X(sf_close)                    \
    X(sf_open_virtual)             \
    X(sf_readf_float)              \
    X(sf_seek)

namespace Vurne {

#define VURNE_SNDFILE_POINTER(function) extern decltype(&::function) function;
VURNE_SNDFILE_FUNCTIONS(VURNE_SNDFILE_POINTER)
#undef VURNE_SNDFILE_POINTER

// Opens libsndfile and fills every pointer above the first time it is
// called, from any thread. True when they are usable; false when the
// library or a function is missing, with failure saying which.
bool LoadSndfile(std::string& failure);

}  // namespace Vurne
