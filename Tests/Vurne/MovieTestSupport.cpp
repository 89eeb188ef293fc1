/*
 * Runs a movie from memory on a clock that the test owns: open() stores the bytes under a name,
 * and the player gets them back through CMemoryFileSystem::Open.
 */
#include "MovieTestSupport.h"

#include <stdexcept>

#include "CMemoryFile.h"

namespace MovieTest {

Vurne::IFile* CMemoryFileSystem::Open(const char* path, int, int mode, int)
{
    const auto found = m_files.find(path ? path : "");
    // Files open in mode 0 alone; a null path is looked up as the empty name.
    if (mode != 0 || found == m_files.end()) return nullptr;
    return new Harness::CMemoryFile(found->second);
}

std::vector<uint8_t> MakeClip(const Vurne::SMovieClip& clip)
{
    std::vector<uint8_t> bytes;
    std::string error;
    if (!Vurne::WriteMovieClip(clip, bytes, error)) throw std::runtime_error("clip not written: " + error);
    return bytes;
}

SSteppedMovie::SSteppedMovie(std::shared_ptr<Vurne::CStreamVoices> voices, int threads)
{
    files = new CMemoryFileSystem;
    Vurne::SMovieServices services;
    // The lambda shares ownership of the counter, so the clock stays readable for as long as the
    // movie keeps it.
    services.clock = [clock = now] { return *clock; };
    services.fileSystem = files;
    services.voices = std::move(voices);
    services.decoderThreads = threads;
    movie = Vurne::CreateMovie(services);
}

SSteppedMovie::~SSteppedMovie()
{
    // The movie goes before the file system it was given.
    Vurne::SafeRelease(movie);
    Vurne::SafeRelease(files);
}

int SSteppedMovie::open(const std::vector<uint8_t>& bytes, const char* name)
{
    files->add(name, bytes);
    return movie->Open(name, 0);
}

}  // namespace MovieTest
