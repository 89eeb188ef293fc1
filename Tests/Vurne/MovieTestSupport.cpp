#include "MovieTestSupport.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace MovieTest {

namespace {

class CMemoryFile final : public Vurne::TRefCounted<Vurne::IFile> {
public:
    explicit CMemoryFile(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}

    uint32_t Read(void* buffer, uint32_t count) override
    {
        const uint32_t n = std::min<uint32_t>(count, GetFileSize() - m_position);
        if (n) std::memcpy(buffer, m_bytes.data() + m_position, n);
        m_position += n;
        return n;
    }
    uint32_t Write(const void*, uint32_t) override { return 0; }
    int SeekStart(uint32_t position) override
    {
        if (position > GetFileSize()) return -1;
        m_position = position;
        return 0;
    }
    int Seek(int32_t offset) override { return SeekStart(m_position + static_cast<uint32_t>(offset)); }
    int SeekEnd(int32_t offset) override { return SeekStart(GetFileSize() + static_cast<uint32_t>(offset)); }
    uint32_t GetFilePosition() override { return m_position; }
    uint32_t GetFileSize() override { return static_cast<uint32_t>(m_bytes.size()); }
    uint32_t Load() override { return 0; }
    const uint8_t* GetLoadData() override { return nullptr; }
    int IsOpened() override { return 1; }
    int Flush() override { return 0; }
    void Close() override {}

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_position = 0;
};

}  // namespace

Vurne::IFile* CMemoryFileSystem::Open(const char* path, int, int mode, int)
{
    const auto found = m_files.find(path ? path : "");
    if (mode != 0 || found == m_files.end()) return nullptr;
    return new CMemoryFile(found->second);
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
    services.clock = [clock = now] { return *clock; };
    services.fileSystem = files;
    services.voices = std::move(voices);
    services.decoderThreads = threads;
    movie = Vurne::CreateMovie(services);
}

SSteppedMovie::~SSteppedMovie()
{
    Vurne::SafeRelease(movie);
    Vurne::SafeRelease(files);
}

int SSteppedMovie::open(const std::vector<uint8_t>& bytes, const char* name)
{
    files->add(name, bytes);
    return movie->Open(name, 0);
}

}  // namespace MovieTest
