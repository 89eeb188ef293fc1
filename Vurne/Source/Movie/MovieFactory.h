#pragma once
// The seam between the core and the movie player: what a movie needs of the
// core, handed over without any decoding library's types.
#include <cstdint>
#include <functional>
#include <memory>

namespace Vurne {

class CStreamVoices;
class IFileSystem;
class IMovie;

struct SMovieServices {
    // The core clock in milliseconds (wrapping at 2^32).
    std::function<uint32_t()> clock;
    // Where movie files are read; the movie holds its own reference. Null:
    // every Open fails.
    IFileSystem* fileSystem = nullptr;
    // Where the movie's sound is attached for the mixer; null drops it.
    std::shared_ptr<CStreamVoices> voices;
    // Decoder threads of libavcodec (1 decodes on the caller's thread only).
    int decoderThreads = 2;
};

IMovie* CreateMovie(const SMovieServices& services);

}  // namespace Vurne
