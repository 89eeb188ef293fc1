/*
 * Defines the FFmpeg function pointers and fills them from shared libraries opened at run time.
 * One macro list drives both the definitions and the lookups, so a function added there gets both.
 * The pointers start null, so Load must succeed before any is called.
 */
#include "Movie/FfmpegFunctions.h"

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/macros.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
#include <libswscale/version.h>
}

#include "Platform/CSharedLibrary.h"

namespace Vurne::Ffmpeg {

// The leading :: picks FFmpeg's global declaration for the type, not the pointer of the same name
// being defined here.
#define VURNE_FFMPEG_POINTER(library, function) decltype(&::function) function = nullptr;
VURNE_FFMPEG_FUNCTIONS(VURNE_FFMPEG_POINTER)
#undef VURNE_FFMPEG_POINTER

namespace {

// The file names of the libraries whose headers this was built with, in
// ELibrary's order.
const char* const kLibraryFiles[kLibraryCount] = {
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
    "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
};

}  // namespace

bool Load(std::string& failure)
{
    // The return inside the macro leaves this lambda, not Load: the first function that fails to
    // resolve ends the pass.
    const auto resolveAll = [](const Platform::CSharedLibrary(&libraries)[kLibraryCount],
                               std::string& failure) {
#define VURNE_FFMPEG_RESOLVE(library, function) \
    if (!libraries[library].resolve(#function, function, failure)) return;
        VURNE_FFMPEG_FUNCTIONS(VURNE_FFMPEG_RESOLVE)
#undef VURNE_FFMPEG_RESOLVE
    };
    return Platform::CSharedLibrary::openOnce(kLibraryFiles, resolveAll, failure);
}

}  // namespace Vurne::Ffmpeg
