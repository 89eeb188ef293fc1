#pragma once
// Helpers of the movie tests and the movie fuzz target: files served from
// memory through the file-system interface, generated clips, and a movie
// on a clock that the test steps by hand.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Movie/MovieFactory.h"
#include "Vurne/IFileSystem.h"
#include "Vurne/IMovie.h"
#include "Vurne/MovieClipWriter.h"

namespace MovieTest {

// A file system whose only files are byte vectors given by the test.
class CMemoryFileSystem final : public Vurne::TRefCounted<Vurne::IFileSystem> {
public:
    void add(const std::string& name, std::vector<uint8_t> bytes) { m_files[name] = std::move(bytes); }

    int Mount(const char*, const uint8_t*, const uint32_t*) override { return -1; }
    int Unmount(const char*) override { return -1; }
    int IsMounted(const char*) override { return 0; }
    Vurne::IFile* Open(const char* path, int reserved, int mode, int flag) override;
    int CreateDirectory(const char*) override { return -1; }
    int Delete(const char*) override { return 0; }
    int Move(const char*, const char*) override { return 0; }
    int Copy(const char*, const char*, const int*) override { return 0; }
    int GetFileTime(const char*, int32_t[8]) override { return 0; }
    int SystemCall(const char*) override { return -1; }

private:
    std::map<std::string, std::vector<uint8_t>> m_files;
};

// The default test clip: 64 x 48 lossless RGB at 10 fps for 2 s, frame i in
// MovieClipFrameColour(i), a 1 kHz tone at half scale; key frames every 4.
std::vector<uint8_t> MakeClip(const Vurne::SMovieClip& clip = {});

// A movie on a hand-stepped clock and a memory file system.
struct SSteppedMovie {
    explicit SSteppedMovie(std::shared_ptr<Vurne::CStreamVoices> voices = nullptr, int threads = 1);
    ~SSteppedMovie();
    SSteppedMovie(const SSteppedMovie&) = delete;
    SSteppedMovie& operator=(const SSteppedMovie&) = delete;

    int open(const std::vector<uint8_t>& bytes, const char* name = "clip.mkv");

    std::shared_ptr<uint32_t> now = std::make_shared<uint32_t>(5000);
    CMemoryFileSystem* files = nullptr;
    Vurne::IMovie* movie = nullptr;
};

}  // namespace MovieTest
