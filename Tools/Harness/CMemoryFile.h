#pragma once
// A read-only file over bytes held in memory, for tests, fuzz targets and
// benchmarks that hand the engine a file without touching the disk. Reads
// stop at the end of the bytes; a seek past the end fails and moves nothing.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Vurne/IFile.h"

namespace Harness {

class CMemoryFile final : public Vurne::TRefCounted<Vurne::IFile> {
public:
    explicit CMemoryFile(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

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
    int Close() override { return 0; }

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_position = 0;
};

}  // namespace Harness
